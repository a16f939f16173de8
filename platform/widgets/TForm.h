#pragma once

#include <QSize>
#include <QWidget>

class ClientScrollBars;

// A window built from a Qt Designer form description. Its published
// components are Q_PROPERTYs of pointer type in the derived class, filled by
// object name once the description is loaded. Position and size are outer
// ones, frame included, as far as the window system reports the frame.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

protected:
    // Builds the form from the uic-generated `Description`.
    template <class Description> void Load() {
        Description().setupUi(this);
        Loaded();
    }

    bool event(QEvent* event) override;

private:
    void Loaded();
    void BindPublishedComponents();
    void ResolveLinks();
    void ChainTabOrder();
    QSize FrameSize() const { return frameGeometry().size() - size(); }
    void KeepOuterSizeAcrossFrameChange();

    QSize frame_{0, 0};
    ClientScrollBars* scrollBars_;
};
