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

// A message label keeps its room in the form, a line high, while it is
// hidden: a field's check that shows its message as the field is left (by
// a press on the form's button, say) moves nothing, so the button stays
// under the pointer and the press is a click.
inline void keepMessageRoom(QLabel* label, bool keep) {
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(keep);
    label->setSizePolicy(policy);
}

inline QLabel* makeMessageLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setMinimumHeight(label->fontMetrics().lineSpacing());
    keepMessageRoom(label, true);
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

#include <QHBoxLayout>
#include <QPushButton>
#include <functional>

namespace qv::app {

// The account screens draw their own bar, as on the phone: a back button
// ("btnBack") and the title ("screen_title"); the navigation bar is hidden.
inline QPushButton* addHeader(plat::Screen* screen, QBoxLayout* column, const QString& title,
                              std::function<void()> onBack) {
    screen->setNavigationBarHidden(true);
    auto* row = new QHBoxLayout;
    auto* back = new QPushButton("返回", screen);
    back->setObjectName("btnBack");
    back->setFixedWidth(72);
    QObject::connect(back, &QPushButton::clicked, screen, std::move(onBack));
    auto* label = new QLabel(title, screen);
    label->setObjectName("screen_title");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("font-size: 17px; font-weight: bold;");
    row->addWidget(back);
    row->addWidget(label, 1);
    row->addSpacing(72);
    column->addLayout(row);
    return back;
}

}  // namespace qv::app
