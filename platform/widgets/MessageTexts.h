#pragma once

#include <QString>

// The error box's text: a full stop is added when the message is not empty
// and the last byte of its UTF-8 form comes after '.', so messages ending in
// a letter, digit or CJK character get one and those ending in punctuation
// such as ')' or '!' do not.
QString ErrorBoxText(const QString& message);

// The application title: the executable's file name without its folder and
// without everything from its first '.', all but the first character lower
// case.
QString TitleFromExecutable(const QString& executablePath);
