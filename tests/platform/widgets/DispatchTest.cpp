/*
 * Checks that whatever a click handler throws ends in an error box while the event loop keeps
 * running. A description creates the button and names its handler in a property, Load ties the two
 * together, and clicks queued before exec() run the handler inside the loop. MessageBoxRecorder
 * collects the boxes, so it is created before anything can show one.
 */
#include "MessageBoxRecorder.h"
#include "QStringPrinter.h"
#include "widgets/Application.h"
#include "widgets/MessageTexts.h"
#include "widgets/TButton.h"
#include "widgets/TForm.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

enum class Thrown { LayerException, StandardException, Integer };

// A form whose one button names its click handler in the description, as the
// main form's buttons do.
struct OneButtonDescription {
    void setupUi(TForm* form) const {
        auto* button = new TButton(form);
        button->setObjectName("Button1");
        // The handler is given as text and found by name at run time, so it must be Q_INVOKABLE
        // and spelled the same here.
        button->setProperty("OnClick", QStringLiteral("Button1Click"));
    }
};

class OneButtonForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TButton* Button1 MEMBER Button1)

public:
    // Load runs in the constructor's body, after the members' initialisers, so their nullptr and 0
    // cannot overwrite what it sets. Nothing in this class assigns Button1; that is left to Load.
    explicit OneButtonForm(Thrown thrown) : thrown_(thrown) { Load<OneButtonDescription>(); }

    TButton* Button1 = nullptr;
    int clicks = 0;

    Q_INVOKABLE void Button1Click(TObject* Sender) {
        // Counted before the throw, so that runs which end in an exception count too.
        ++clicks;
        EXPECT_EQ(Sender, Button1);
        switch (thrown_) {
        case Thrown::LayerException:
            throw Exception(QStringLiteral("Bitmap image is not valid"));
        case Thrown::StandardException:
            throw std::runtime_error("not ours");
        case Thrown::Integer:
            // An int has no base class, so a handler for std::exception does not catch it.
            throw 42;
        }
    }

private:
    Thrown thrown_;
};

struct DispatchCase {
    Thrown thrown;
    const char* shownText;
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, ThrowingHandlerShowsErrorBoxAndLoopCarriesOn) {
    MessageBoxRecorder recorder;
    OneButtonForm form(GetParam().thrown);
    ASSERT_NE(form.Button1, nullptr);

    // The second click shows that the loop outlived the first exception. quit is queued last, so
    // exec() returns after both.
    for (int i = 0; i < 2; ++i)
        QTimer::singleShot(0, form.Button1, &QAbstractButton::click);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_EQ(form.clicks, 2);
    // Stops the test here on a wrong count, one box being due for each click.
    ASSERT_EQ(recorder.boxes.size(), 2);
    for (const ShownBox& box : recorder.boxes) {
        EXPECT_EQ(box.caption, TitleFromExecutable(QCoreApplication::applicationFilePath()));
        EXPECT_EQ(box.text, QString::fromUtf8(GetParam().shownText));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QStringList{"OK"});
    }
}

// The layer's own Exception is shown with a full stop added to its message; the other two cases
// stand for values of foreign types.
INSTANTIATE_TEST_SUITE_P(ThrownValues, DispatchTest,
                         testing::Values(DispatchCase{Thrown::LayerException,
                                                      "Bitmap image is not valid."},
                                         DispatchCase{Thrown::StandardException, ""},
                                         DispatchCase{Thrown::Integer, ""}));

TEST(FormLoadTest, HandlerNamedButMissingFailsTheLoad) {
    // Local classes cannot have Q_OBJECT, and none is needed: the handler is meant not to exist.
    struct Description {
        void setupUi(TForm* form) const {
            auto* button = new TButton(form);
            button->setProperty("OnClick", QStringLiteral("NoSuchClick"));
        }
    };
    struct Form : TForm {
        Form() { Load<Description>(); }
    };
    // The exception leaves the constructor, so a form with a dead button never comes into being.
    EXPECT_THROW(Form{}, Exception);
}

} // namespace

#include "DispatchTest.moc"
