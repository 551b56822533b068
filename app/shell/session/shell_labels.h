#pragma once
// Message labels of the account screens: red for a refusal, grey for a hint.
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace qv::app {

inline void showMessage(QLabel* label, const QString& text, bool red = true) {
    label->setText(text);
    label->setStyleSheet(red ? "color: #d0312d;" : "color: #808080;");
    label->show();
}

inline QLineEdit* makeField(QWidget* parent, const char* objectName, const QString& placeholder,
                            int tag, bool secret = false) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setProperty("tag", tag);
    if (secret) field->setEchoMode(QLineEdit::Password);
    return field;
}

inline QLabel* makeMessageLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->hide();
    return label;
}

}  // namespace qv::app

#include "app/platform/navigation_controller.h"

namespace qv::app {

// Closes a modal flow (registration, recovery) from any of its screens.
inline void dismissFlow(plat::Screen* screen) {
    if (plat::NavigationController* nav = screen->navigationController())
        nav->dismiss(true);
    else
        screen->dismiss(true);
}

}  // namespace qv::app
