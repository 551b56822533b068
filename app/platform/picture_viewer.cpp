/*
 * Shows a picture in a dimming overlay over a host. open() builds the viewer with the picture
 * already at hand, shows and focuses it, then starts a first-turn load of the full picture whose
 * callback swaps it in. The label fills the viewer and holds the picture scaled to the viewer's
 * size at its own shape. A press anywhere or Esc hides the viewer and deletes it later.
 */
#include "app/platform/picture_viewer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "app/platform/remote_image.h"

namespace qv::plat {

PictureViewer* PictureViewer::open(QWidget* host, const QImage& current, const QString& address) {
    auto* viewer = new PictureViewer(host, current);
    viewer->show();
    viewer->raise();
    viewer->setFocus(Qt::OtherFocusReason);
    // The guard turns null once the viewer is deleted, so a load finishing after a dismiss touches
    // nothing.
    QPointer<PictureViewer> guard(viewer);
    // The picture the user is looking at goes before every row still
    // waiting; closing the viewer gives its load up.
    load_remote_image(
        address, viewer,
        [guard](const QImage& full) {
            if (!guard || full.isNull()) return;  // a failed load keeps the picture it opened with
            guard->full_ = true;
            guard->showImage(full);
        },
        RemoteImageTurn::First);
    return viewer;
}

PictureViewer::PictureViewer(QWidget* host, const QImage& current)
    : Overlay(host, true), view_(new QLabel(this)) {
    setObjectName(QStringLiteral("picture_viewer"));
    setFocusPolicy(Qt::StrongFocus);
    view_->setObjectName(QStringLiteral("picture_viewer_image"));
    view_->setAlignment(Qt::AlignCenter);
    // Presses pass through the label to the viewer, whose own press handler closes it.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setStyleSheet(QStringLiteral("background: black;"));
    showImage(current);
}

void PictureViewer::showImage(const QImage& image) {
    // The unscaled image is kept so each resize scales from the source and the scaling never
    // compounds.
    image_ = image;
    view_->setGeometry(rect());
    if (image.isNull()) {
        view_->clear();
        return;
    }
    view_->setPixmap(
        QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PictureViewer::resizeEvent(QResizeEvent* event) {
    Overlay::resizeEvent(event);
    showImage(image_);
}

void PictureViewer::dismiss() {
    hide();
    deleteLater();
}

void PictureViewer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}

void PictureViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        Overlay::keyPressEvent(event);
        return;
    }
    dismiss();
}

}  // namespace qv::plat
