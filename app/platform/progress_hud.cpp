/*
 * Builds and drives the progress overlay: a centred dark box with an endless busy bar and a
 * plain-text label, laid over a host view. showOn creates and raises it on the UI thread, and run
 * adds a background block whose relabels and completion are posted back to the UI thread, where
 * done runs before finish. setLabel and finish do their work through post, and every posted lambda
 * holds a QPointer, so a HUD that was already deleted is skipped. finish hides the HUD and deletes
 * it later, and hide_all relies on this for each HUD on a host.
 */
#include "app/platform/progress_hud.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/screen.h"
#include "app/platform/toast.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

ProgressHud::ProgressHud(QWidget* host) : Overlay(host, true) {
    setObjectName("progress_hud");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QWidget(this);
    box->setStyleSheet("background: rgba(0,0,0,200); color: white; border-radius: 8px;");
    auto* inner = new QVBoxLayout(box);
    auto* busy = new QProgressBar(box);
    busy->setRange(0, 0);  // an endless busy bar
    busy->setTextVisible(false);
    label_ = new QLabel(box);
    label_->setObjectName("progress_label");
    label_->setTextFormat(Qt::PlainText);  // outside text is never markup
    label_->setAlignment(Qt::AlignCenter);
    inner->addWidget(busy);
    inner->addWidget(label_);
    // The stretches above and below centre the box vertically, and AlignHCenter centres it
    // horizontally, so it stays in the middle at any host size.
    layout->addStretch(1);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

ProgressHud* ProgressHud::showOn(QWidget* on, const QString& label) {
    assert_ui_thread("ProgressHud::showOn");
    // Without a view the HUD goes on cover_host of the toast window; hide_all resolves the same
    // host, so it finds these HUDs.
    QWidget* host = on != nullptr ? on : cover_host(toast_window());
    auto* hud = new ProgressHud(host);
    hud->label_->setText(label);
    hud->QWidget::show();
    hud->raise();
    return hud;
}

ProgressHud* ProgressHud::run(QWidget* on, const QString& label,
                              std::function<void(const std::function<void(QString)>&)> work,
                              std::function<void()> done) {
    ProgressHud* hud = showOn(on, label);
    // The guard lets the background block outlive the HUD: if hide_all or finish removed it first,
    // later relabels and the final finish see a null pointer and do nothing.
    QPointer<ProgressHud> guard = hud;
    run_in_background([guard, work = std::move(work), done = std::move(done)] {
        const std::function<void(QString)> relabel = [guard](QString text) {
            post([guard, text] {
                if (guard) guard->label_->setText(text);
            });
        };
        work(relabel);
        // done runs even when the HUD is already gone; finish then posts once more, so the hide
        // happens one event-loop turn after done.
        post([guard, done] {
            if (done) done();
            if (guard) guard->finish();
        });
    });
    return hud;
}

void ProgressHud::hide_all(QWidget* on) {
    QWidget* host = on != nullptr ? on : cover_host(toast_window());
    if (host == nullptr) return;
    // Only direct children are searched, because showOn parents each HUD to its host.
    for (auto* hud : host->findChildren<ProgressHud*>(Qt::FindDirectChildrenOnly)) hud->finish();
}

void ProgressHud::setLabel(const QString& text) {
    QPointer<ProgressHud> guard = this;
    post([guard, text] {
        if (guard) guard->label_->setText(text);
    });
}

QString ProgressHud::label() const {
    return label_->text();
}

void ProgressHud::finish() {
    QPointer<ProgressHud> guard = this;
    post([guard] {
        if (!guard) return;
        guard->hide();
        guard->deleteLater();
    });
}

}  // namespace qv::plat
