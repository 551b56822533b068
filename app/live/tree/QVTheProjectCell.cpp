#include "QVTheProjectCell.h"

#include <QHBoxLayout>
#include <QLabel>

#include "project_cell_look.h"

namespace {

// The row background's colour by the image the phone would draw.
QString colour_of(const QString& image) {
    if (image.contains("darkgreen")) return "#2e6b4f";
    if (image.contains("green")) return "#3f8f5f";
    if (image.contains("red")) return "#a04848";
    if (image.contains("yellow")) return "#a8892c";
    return "#3b4754";
}

QString icon_text(const QString& image) {
    if (image.contains("folder")) return image.contains("unfold") ? "▾" : "▸";
    if (image.contains("server")) return "▤";
    return "●";
}

}  // namespace

QVTheProjectCell::QVTheProjectCell(int row, const qv::tree::RowView& v, QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QString("row_%1").arg(row));
    setFlat(true);
    setFixedHeight(k_row_height);
    const auto look =
        qv::tree::project_cell_look(v.level, v.type, v.online, v.expanded, v.wrapperLevel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(v.level == 1 ? 7 : 25, 2, 8, 2);
    myiamgeView_ = new QLabel(icon_text(look.iconImage), this);
    myiamgeView_->setObjectName("myiamgeView");
    myiamgeView_->setProperty("iconImage", look.iconImage);  // never shown: a file name
    myiamgeView_->setStyleSheet(v.online || v.type == NODE_GROUP ? "color: #9be29b;"
                                                                 : "color: #888;");
    imagepoint_ = new QLabel("|", this);
    imagepoint_->setObjectName("imagepoint");
    cellLabel_ = new QLabel(v.name, this);
    cellLabel_->setObjectName("cellLabel");
    cellLabel_->setTextFormat(Qt::PlainText);  // outside text is never markup
    statistics_ = new QLabel(v.counts, this);
    statistics_->setObjectName("statistics");
    statistics_->setTextFormat(Qt::PlainText);  // outside text is never markup
    statistics_->setVisible(look.statisticsVisible);
    layout->addWidget(myiamgeView_);
    layout->addWidget(imagepoint_);
    layout->addWidget(cellLabel_, 1);
    layout->addWidget(statistics_);
    if (v.deletable) {
        auto* del = new QPushButton(QStringLiteral("删除"), this);
        del->setObjectName(QString("btnDelete_%1").arg(row));
        connect(del, &QPushButton::clicked, this, [this, row] { emit deleteRequested(row); });
        layout->addWidget(del);
    }
    setProperty("backgroundImage", look.backgroundImage);
    setStyleSheet(QString("QVTheProjectCell { background: %1; border: none; text-align: left; }"
                          " QLabel { color: white; }")
                      .arg(colour_of(look.backgroundImage)));
}
