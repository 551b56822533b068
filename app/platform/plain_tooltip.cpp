#include "app/platform/plain_tooltip.h"

namespace qv::plat {

QString plain_tooltip(const QString& text) {
    if (text.isEmpty()) return text;
    // The paragraph makes the tooltip rich text in every case (plain text
    // would show the escapes themselves); pre-wrap keeps runs of blanks and
    // line breaks and still lets a long name wrap.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace qv::plat
