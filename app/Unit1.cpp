#include "Unit1.h"

#include "ui_Unit1.h"

TForm1* Form1;

TForm1::TForm1(QWidget* Owner) : TForm(Owner) {
    Load<Ui::Form1>();
}

void TForm1::SaveContourClick(TObject*) {}

void TForm1::OpenFileClick(TObject*) {}

void TForm1::Btn_ShowGraphClick(TObject*) {}

void TForm1::Btn_SkinningClick(TObject*) {}
