#pragma once
// Tooltips of text from outside (a device's file name, a platform's field).
//
// Qt shows a tooltip as rich text whenever the text looks like markup, and
// offers no way to say it is plain: a name such as
// "<img src=/some/file width=3000 height=2000>" would draw a local picture
// across the screen. The text is therefore handed over as rich text that
// says exactly the characters it was given: every markup character escaped,
// blanks and line breaks kept as they are.

#include <QString>

namespace qv::plat {

// The tooltip that shows text exactly as it is; "" (no tooltip) for "".
QString plain_tooltip(const QString& text);

}  // namespace qv::plat
