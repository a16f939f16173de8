#include "OptionTable.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// troff's minus: "--max-pixels" is written "\-\-max\-pixels".
QByteArray Troff(const QByteArray& option) {
    return QByteArray(option).replace("-", "\\-");
}

// The manual page is written by hand; the table of options is what the command takes.
TEST(ManualPage, DescribesEveryOptionWithItsValue) {
    QFile page(QStringLiteral(SKEL_MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    for (const OptionRow& row : OptionRows()) {
        SCOPED_TRACE(row.name);
        const QByteArray name = Troff(QByteArray("--") + row.name);
        const QByteArray letter =
            row.letter ? ".BR " + Troff(QByteArray("-") + row.letter) + " \", \" " : "";
        EXPECT_TRUE(text.contains(letter + name));
        if (row.valueName) {
            EXPECT_TRUE(text.contains(name + " \" " + row.valueName) ||
                        text.contains(name + " \" \\fI" + row.valueName + "\\fR\""));
        }
    }
}

} // namespace
