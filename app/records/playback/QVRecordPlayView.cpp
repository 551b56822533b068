#include "app/records/playback/QVRecordPlayView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/platform/background.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/toast.h"
#include "app/records/playback/record_ui_support.h"

namespace qv::app {

RecordPaintView::RecordPaintView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 180);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RecordPaintView::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void RecordPaintView::clear() {
    picture_ = QImage();
    update();
}

void RecordPaintView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    const QSize fit = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit),
                picture_);
}

void RecordPaintView::mouseReleaseEvent(QMouseEvent*) {
    emit touched();
}

void RecordPaintView::resizeEvent(QResizeEvent*) {
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move((width() - child->width()) / 2, (height() - child->height()) / 2);
}

QVRecordPlayView::QVRecordPlayView(QWidget* parent) : Screen(parent) {
    setTitle(QStringLiteral("录像回放"));
    setNavigationBarHidden(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("qv--app--QVRecordPlayView{background:black}"
                       "#menuView,#progressView{background:#202020}"
                       "#menuView QLabel,#progressView QLabel{color:white}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    menu_ = new QWidget(this);
    menu_->setObjectName("menuView");
    menu_->setAttribute(Qt::WA_StyledBackground);
    auto* top = new QHBoxLayout(menu_);
    auto* back = new QPushButton(QStringLiteral("返回"), menu_);
    back->setObjectName("btnGoBack");
    connect(back, &QPushButton::clicked, this, [this] { logoutController(); });
    top->addWidget(back);
    top->addStretch();
    layout->addWidget(menu_);

    paint_ = new RecordPaintView(this);
    paint_->setObjectName("paintView");
    layout->addWidget(paint_, 1);
    connect(paint_, &RecordPaintView::touched, this, [this] { touchCentralArea(); });
    cover_ = new QLabel(QStringLiteral("正在加载录像..."), paint_);
    cover_->setObjectName("coverView");
    cover_->setAlignment(Qt::AlignCenter);
    cover_->setStyleSheet(QStringLiteral("background:#222;color:white"));
    cover_->resize(220, 60);

    progress_ = new QWidget(this);
    progress_->setObjectName("progressView");
    progress_->setAttribute(Qt::WA_StyledBackground);
    auto* bar = new QHBoxLayout(progress_);
    play_ = new QPushButton(QStringLiteral("播放"), progress_);
    play_->setObjectName("btnRecordStart");
    pause_ = new QPushButton(QStringLiteral("暂停"), progress_);
    pause_->setObjectName("btnRecordStop");
    current_ = new QLabel(seconds_text(0), progress_);
    current_->setObjectName("labCur_timecost");
    auto* slash = new QLabel(QStringLiteral("/"), progress_);
    slash->setObjectName("labInterval");
    total_label_ = new QLabel(seconds_text(0), progress_);
    total_label_->setObjectName("labTotal_timecost");
    slider_ = new QSlider(Qt::Horizontal, progress_);
    slider_->setObjectName("myPlaySlider");
    slider_->setRange(0, 0);
    bar->addWidget(play_);
    bar->addWidget(pause_);
    bar->addWidget(slider_, 1);
    bar->addWidget(current_);
    bar->addWidget(slash);
    bar->addWidget(total_label_);
    layout->addWidget(progress_);
    showPlaying(true);

    connect(pause_, &QPushButton::clicked, this, [this] {
        showPlaying(false);
        if (player_) player_->pause();
    });
    connect(play_, &QPushButton::clicked, this, [this] {
        showPlaying(true);
        if (!player_) return;
        if (ended_) {
            ended_ = false;
            cover_->show();
            player_->play_again();
        } else {
            player_->resume();
        }
    });
    // A drag moves the slider without seeking; letting go seeks once.
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        if (local_ || !player_) return;
        cover_->show();
        current_->setText(seconds_text(slider_->value()));
        player_->seek(slider_->value());
    });

    RecordPlayerHooks hooks;
    const QPointer<QVRecordPlayView> self(this);
    hooks.total = [self](int64_t s) { post_to(self, [s](QVRecordPlayView* v) { v->onTotal(s); }); };
    hooks.position = [self](int64_t s) {
        post_to(self, [s](QVRecordPlayView* v) { v->onPosition(s); });
    };
    hooks.ended = [self] { post_to(self, [](QVRecordPlayView* v) { v->onEnded(); }); };
    hooks.first_picture = [self] { post_to(self, [](QVRecordPlayView* v) { v->cover_->hide(); }); };
    hooks.message = [](const QString& m) { qv::plat::show_toast(m); };
    hooks.draw = [self](const YUV_PICTURE& planes) {
        QImage image = yuv_image(planes);
        post_to(self, [image = std::move(image)](QVRecordPlayView* v) mutable {
            v->paint_->setPicture(std::move(image));
        });
    };
    hooks.clear = [self] { post_to(self, [](QVRecordPlayView* v) { v->paint_->clear(); }); };
    player_ = std::make_shared<RecordPlayer>(std::move(hooks));
}

QVRecordPlayView::~QVRecordPlayView() {
    // The player finishes on a thread of its own; its hooks find this view
    // gone and do nothing.
    if (player_ && !left_) {
        auto player = player_;
        qv::plat::run_in_background([player] { player->leave(); });
    }
}

void QVRecordPlayView::StartLocalRecordVideoPlayInback() {
    if (video_name_.isEmpty()) return;
    player_->start_local(local_path_ + QLatin1Char('/') + video_name_);
}

void QVRecordPlayView::StartRemoteRecordVideoPlayInback() {
    player_->start_remote(session_, record_, slider_->value());
}

void QVRecordPlayView::viewWillAppear() {
    mark_top_screen(this);
}

void QVRecordPlayView::viewDidAppear() {
    slider_->setEnabled(!local_);
}

void QVRecordPlayView::viewWillDisappear() {}

void QVRecordPlayView::backRequested() {
    logoutController();
}

void QVRecordPlayView::logoutController() {
    if (left_) return;
    left_ = true;
    auto player = player_;
    qv::plat::run_in_background([player] { player->leave(); });
    if (auto* nav = navigationController()) nav->pop(true);
}

void QVRecordPlayView::showPlaying(bool playing) {
    play_->setVisible(!playing);
    pause_->setVisible(playing);
}

void QVRecordPlayView::onTotal(int64_t seconds) {
    total_ = seconds;
    slider_->setRange(0, static_cast<int>(seconds));
    total_label_->setText(seconds_text(seconds));
}

void QVRecordPlayView::onPosition(int64_t seconds) {
    if (dragging_) return;  // frames do not move the slider under the finger
    const int64_t shown = std::clamp<int64_t>(seconds, 0, total_);
    slider_->setValue(static_cast<int>(shown));
    current_->setText(seconds_text(shown));
}

void QVRecordPlayView::onEnded() {
    ended_ = true;
    slider_->setValue(static_cast<int>(total_));
    current_->setText(seconds_text(total_));
    if (total_ != 0) showPlaying(false);
}

void QVRecordPlayView::touchCentralArea() {
    bars_hidden_ = !bars_hidden_;
    menu_->setVisible(!bars_hidden_);
    progress_->setVisible(!bars_hidden_);
}

}  // namespace qv::app
