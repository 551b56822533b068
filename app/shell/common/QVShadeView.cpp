/*
 * Lays an overlay over its host with a turning white ring and two lines of text. A
 * QVariantAnimation runs from 0 to 360 degrees, and each value redraws the ring pixmap at that
 * angle. Showing starts the turn from the beginning and hiding stops it. SetLabel,
 * SetProgressLabel and BeginAnnimation hand their work to qv::plat::post, and each posted call
 * does nothing once the shade has been destroyed.
 */
#include "app/shell/common/QVShadeView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/platform/ui_thread.h"

namespace {

QPixmap ring_image(qreal angle) {
    // The painter works around the centre after translate; the arc's 36-pixel box sits 6 pixels
    // inside each edge, so the 5-pixel pen still fits.
    QPixmap p(48, 48);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(24, 24);
    g.rotate(angle);
    g.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree: 270*16 draws three quarters of a circle, and the
    // gap left over is what shows the turning.
    g.drawArc(QRect(-18, -18, 36, 36), 0, 270 * 16);
    return p;
}

}  // namespace

QVShadeView::QVShadeView(QWidget* host) : Overlay(host, true) {
    setObjectName("QVShadeView");
    auto* layout = new QVBoxLayout(this);
    loadRoundImgView_ = new QLabel(this);
    loadRoundImgView_->setObjectName("loadRoundImgView");
    loadRoundImgView_->setPixmap(ring_image(0));
    shadeLab_ = new QLabel(this);
    shadeLab_->setObjectName("shadeLab");
    progressLab_ = new QLabel(this);
    progressLab_->setObjectName("progressLab");
    for (QLabel* l : {shadeLab_, progressLab_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);  // outside text is never markup
        l->setStyleSheet("color: white;");
    }
    layout->addStretch(1);
    layout->addWidget(loadRoundImgView_, 0, Qt::AlignHCenter);
    layout->addWidget(shadeLab_);
    layout->addWidget(progressLab_);
    layout->addStretch(1);
    rotation_ = new QVariantAnimation(this);
    rotation_->setStartValue(0.0);
    rotation_->setEndValue(360.0);
    rotation_->setDuration(k_turn_ms);
    rotation_->setLoopCount(k_turns);
    connect(rotation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { loadRoundImgView_->setPixmap(ring_image(v.toReal())); });
    // The shade starts hidden, so the ring turns only after a show or BeginAnnimation.
    hide();
}

void QVShadeView::SetLabel(const QString& text) {
    QPointer<QVShadeView> self = this;
    qv::plat::post([self, text] {
        // A QPointer reads null when the shade is deleted before the posted call runs, and the
        // text is then dropped.
        if (self) self->shadeLab_->setText(text);
    });
}

void QVShadeView::SetProgressLabel(const QString& text) {
    QPointer<QVShadeView> self = this;
    qv::plat::post([self, text] {
        if (self) self->progressLab_->setText(text);
    });
}

void QVShadeView::BeginAnnimation() {
    QPointer<QVShadeView> self = this;
    qv::plat::post([self] {
        if (self) self->startRoundAnimation();
    });
}

void QVShadeView::startRoundAnimation() {
    // start does nothing on an animation that is already running, so stopping first restarts the
    // turn at 0 degrees.
    rotation_->stop();
    rotation_->start();
}

bool QVShadeView::animating() const {
    return rotation_->state() == QAbstractAnimation::Running;
}

QString QVShadeView::label() const {
    return shadeLab_->text();
}

QString QVShadeView::progressLabel() const {
    return progressLab_->text();
}

void QVShadeView::showEvent(QShowEvent* event) {
    Overlay::showEvent(event);
    startRoundAnimation();
}

void QVShadeView::hideEvent(QHideEvent* event) {
    Overlay::hideEvent(event);
    // Stops the turn while hidden; the next showEvent starts it again at 0 degrees.
    rotation_->stop();
}
