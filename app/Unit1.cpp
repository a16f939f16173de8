#include "Unit1.h"

#include "SkeletonizeImage.h"
#include "ui_Unit1.h"
#include "widgets/Dialogs.h"

namespace {
// The size Image1 had when the open dialog closed.
int LoadedWidth = 0;
int LoadedHeight = 0;
} // namespace

TForm1* Form1;

TForm1::TForm1(QWidget* Owner) : TForm(Owner) {
    Load<Ui::Form1>();
}

// Whites out the control's area of its picture; a bitmap larger than the
// control keeps its pixels outside that area.
void ClearImage(TImage* image) {
    TBitmap blank;
    blank.SetWidth(image->Width());
    blank.SetHeight(image->Height());
    image->Canvas()->Draw(0, 0, blank);
}

void TForm1::SaveContourClick(TObject*) {
    if (SavePictureDialog1->Execute())
        Image2->Picture()->SaveToFile(SavePictureDialog1->FileName());
}

void TForm1::OpenFileClick(TObject*) {
    ClearImage(Image1);
    if (OpenPictureDialog1->Execute())
        Image1->Picture()->LoadFromFile(OpenPictureDialog1->FileName());
    LoadedWidth = Image1->Width();
    LoadedHeight = Image1->Height();
    Image2->SetLeft(Image1->Left() + LoadedWidth);
    Image2->SetWidth(LoadedWidth);
    Image2->SetHeight(LoadedHeight);
    ClearImage(Image2);
}

void TForm1::Btn_ShowGraphClick(TObject*) {
    Image1->SetVisible(true);
}

void TForm1::Btn_SkinningClick(TObject*) {
    const int w = Image1->Picture()->Width();
    const int h = Image1->Picture()->Height();
    Image2->SetLeft(Image1->Left() + w + 5);
    Image2->SetWidth(w);
    Image2->SetHeight(h);
    Skeletonize(Image1->Picture()->Bitmap(), Image2);
    ShowMessage(QStringLiteral("完成"));
}
