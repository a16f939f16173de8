#pragma once

#include "dialogs/TOpenPictureDialog.h"
#include "dialogs/TSavePictureDialog.h"
#include "widgets/TButton.h"
#include "widgets/TDirectoryListBox.h"
#include "widgets/TDriveComboBox.h"
#include "widgets/TFileListBox.h"
#include "widgets/TFilterComboBox.h"
#include "widgets/TForm.h"
#include "widgets/TGroupBox.h"
#include "widgets/TImage.h"
#include "widgets/TMemo.h"
#include "widgets/TProgressBar.h"

class TForm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TImage* Image1 MEMBER Image1)
    Q_PROPERTY(TImage* Image2 MEMBER Image2)
    Q_PROPERTY(TGroupBox* GroupBox1 MEMBER GroupBox1)
    Q_PROPERTY(TDriveComboBox* DriveComboBox1 MEMBER DriveComboBox1)
    Q_PROPERTY(TDirectoryListBox* DirectoryListBox1 MEMBER DirectoryListBox1)
    Q_PROPERTY(TFileListBox* FileListBox1 MEMBER FileListBox1)
    Q_PROPERTY(TGroupBox* GroupBoxT MEMBER GroupBoxT)
    Q_PROPERTY(TButton* SaveContour MEMBER SaveContour)
    Q_PROPERTY(TButton* OpenFile MEMBER OpenFile)
    Q_PROPERTY(TFilterComboBox* FilterComboBox1 MEMBER FilterComboBox1)
    Q_PROPERTY(TGroupBox* GroupBox2 MEMBER GroupBox2)
    Q_PROPERTY(TMemo* Memo1 MEMBER Memo1)
    Q_PROPERTY(TProgressBar* ProgressBar1 MEMBER ProgressBar1)
    Q_PROPERTY(TButton* Btn_ShowGraph MEMBER Btn_ShowGraph)
    Q_PROPERTY(TButton* Btn_Skinning MEMBER Btn_Skinning)

public:
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    // Not widgets, so the form description cannot hold them.
    TOpenPictureDialog* OpenPictureDialog1 = new TOpenPictureDialog(this);
    TSavePictureDialog* SavePictureDialog1 = new TSavePictureDialog(this);
    TGroupBox* GroupBox1 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    TGroupBox* GroupBoxT = nullptr;
    TButton* SaveContour = nullptr;
    TButton* OpenFile = nullptr;
    TFilterComboBox* FilterComboBox1 = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TMemo* Memo1 = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TButton* Btn_ShowGraph = nullptr;
    TButton* Btn_Skinning = nullptr;

    Q_INVOKABLE void SaveContourClick(TObject* Sender);
    Q_INVOKABLE void OpenFileClick(TObject* Sender);
    Q_INVOKABLE void Btn_ShowGraphClick(TObject* Sender);
    Q_INVOKABLE void Btn_SkinningClick(TObject* Sender);

    explicit TForm1(QWidget* Owner);
};

extern TForm1* Form1;

// Blanks image white within its own width and height.
void ClearImage(TImage* image);
