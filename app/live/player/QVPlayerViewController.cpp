/*
 * Builds the live-video screen's widgets, places them at fixed pixel positions and forwards every
 * press, touch, key swipe and lifecycle call to the engine, which answers through the presenter.
 * The presenter is given this screen and the drawing view, so build() must run before it is made;
 * the engine is made from the presenter. The patrol capture and its picture tap are wired only
 * once both exist. Four timers animate the loading cover and the gesture, talk and recording
 * prompts, each with its own counter. The destructor detaches the presenter and clears the tap
 * before the engine is told to go back.
 */
#include "app/live/player/QVPlayerViewController.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/live/patrolcapture/QVShopRoundCapture.h"
#include "app/live/player/PaintingView.h"
#include "app/live/player/picture_pointer.h"
#include "app/live/player/picture_zoom.h"
#include "app/live/player/player_engine.h"
#include "app/live/player/player_screen_presenter.h"
#include "app/live/player/snapshot_album.h"
#include "app/live/player/swipe_position.h"
#include "app/live/player/touch_grid.h"
#include "app/platform/images.h"
#include "app/platform/toast.h"
#include "app/shell/common/QVTimeManager.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::player {
namespace {

// The prompts blink at this pace; the gesture prompt changes six times.
constexpr std::chrono::milliseconds k_prompt_tick{500};
// Counts ticks in ptz_counter_; when the counter reaches this value the timer stops and the prompt
// hides.
constexpr int k_ptz_prompt_ticks = 6;
// The loading image turns a quarter per tick.
constexpr std::chrono::milliseconds k_cover_tick{100};

// Tags of the zoom and connection-type buttons.
constexpr int k_tag_zoom_in = 11;
constexpr int k_tag_zoom_out = 12;
// Stored as each button's "tag" property in build() and read back by one click handler, which
// ButtonZoomAction dispatches on.
constexpr int k_tag_connect_type = 10001;

// The button is owned by parent. It is styled for the disabled state, which most stream controls
// start in.
QPushButton* make_button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(64, 36);
    b->setStyleSheet(
        "QPushButton{color:white;background:rgba(30,30,30,200);border:1px solid #666;"
        "border-radius:4px;padding:4px 8px}"
        "QPushButton:disabled{color:#777}QPushButton:checked{background:#a02020}");
    return b;
}

QLabel* make_label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);  // outside text is never markup
    l->setStyleSheet("color:white;background:transparent");
    return l;
}

// What a button image of the player says, as text on the desktop button.
QString text_of_image(const QString& image) {
    // Matched by exact file name; an image not listed gives an empty string, and show_image then
    // leaves the button's text as it was.
    static const std::pair<const char*, const char*> texts[] = {
        {"play page_button_listen_nor.png", "监听"}, {"play page_button_listen in.png", "停止监听"},
        {"play page_button_arming_nor.png", "布防"}, {"play page_button_disarming_nor.png", "撤防"},
        {"play page_button_HD_nor.png", "高清"},     {"play page_button_SD_nor.png", "标清"},
    };
    for (const auto& [name, text] : texts)
        if (image == QLatin1String(name)) return QString::fromUtf8(text);
    return {};
}

}  // namespace

QVPlayerViewController::QVPlayerViewController(player_environment env, QWidget* parent)
    : qv::plat::Screen(parent), env_(std::move(env)) {
    setObjectName("player_screen");
    build();
    // Needs paint_view_, which build() has just created.
    presenter_ = std::make_shared<player_screen_presenter>(this, paint_view_);
    // The engine reports back only through this presenter, never to the widgets directly.
    engine_ = player_engine::create(presenter_, env_);
    // The shop-patrol capture: its button shows when the account may patrol;
    // it takes the next decoded picture after a press.
    btn_shop_round_ = make_button(menu_right_, "btnShopRound", QStringLiteral("巡店"));
    // If the column were not a QVBoxLayout, the button would stay an unplaced child of
    // menu_right_.
    if (auto* column = qobject_cast<QVBoxLayout*>(menu_right_->layout()))
        column->insertWidget(column->count() - 1, btn_shop_round_);  // above the stretch
    // The lambda holds its own shared_ptr to the engine, so the engine lives as long as the
    // capture keeps the lambda.
    shop_round_ = new QVShopRoundCapture(this, btn_shop_round_,
                                         [engine = engine_] { return engine->node(); });
    // The display thread calls these; the destructor clears them before the
    // capture (a child widget) goes.
    engine_->set_picture_tap(
        [capture = shop_round_] { return capture->capturing(); },
        [capture = shop_round_](const QImage& image) { capture->setShopRoundImageBy(image); });
    setNavigationBarHidden(true);
}

QVPlayerViewController::~QVPlayerViewController() {
    // The engine may outlive the screen on its background threads: from now
    // on nothing it does reaches these widgets (clearing the tap waits for a
    // capture the display thread is making).
    presenter_->detach();
    // Empty functions stop the display thread from calling into shop_round_, which is destroyed
    // with the screen's children.
    engine_->set_picture_tap({}, {});
    engine_->go_back();
}

void QVPlayerViewController::setDeviceActor(int64_t mask) {
    engine_->set_device_actor(mask);
}
void QVPlayerViewController::setMynode(const QVNodeRef& node) {
    engine_->set_node(node);
}
// Kept because viewDidAppear connects with it; it stays 0 if never set.
void QVPlayerViewController::setChannelID(int channel) {
    channel_ = channel;
    engine_->set_channel(channel);
}
void QVPlayerViewController::setDevCurindex(int position) {
    set_swipe_position(position);
}

void QVPlayerViewController::setVideoByLanArray(const lan_device_entry& entry) {
    // The entry serves both as the one to play and as a one-entry list, until setLanTotalArray
    // replaces the list.
    engine_->set_lan_entry(entry, {entry});
}

void QVPlayerViewController::setLanTotalArray(std::vector<lan_device_entry> all) {
    // The entry set before stays the one played.
    engine_->set_lan_entry_list(std::move(all));
}

void QVPlayerViewController::build() {
    // Black behind the picture; by its name only, so that what is laid over
    // the player (the alert) keeps its own look.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#player_screen{background:black}");
    scroll_ = new QScrollArea(this);
    scroll_->setStyleSheet("background:black");
    scroll_->setObjectName("myscrollView");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAlignment(Qt::AlignCenter);
    // Created without a parent; setWidget below makes the scroll area its owner.
    paint_view_ = new PaintingView;
    paint_view_->setObjectName("PaintView");
    paint_view_->setVideoPlayerDelegate(this);
    scroll_->setWidget(paint_view_);
    // Ctrl and the wheel zoom the picture, as a pinch would, and a drag
    // moves it once enlarged; a click stays a touch of the picture's grid.
    zoom_ = new picture_zoom(scroll_, paint_view_);
    new picture_pointer(zoom_, paint_view_);
    // The desktop's swipes: an arrow key pressed anywhere in the window
    // while the player is shown, whichever of its widgets has the focus
    // (left: the previous camera, as a swipe to the right). A key held down
    // swipes once: each swipe closes and connects again.
    for (const auto& binding : {std::pair{Qt::Key_Left, false}, std::pair{Qt::Key_Right, true}}) {
        const bool left = binding.second;
        // The shortcut is owned by this screen and is a window shortcut, so it fires no matter
        // which child has the focus.
        auto* shortcut = new QShortcut(
            QKeySequence(binding.first), this, [this, left] { swipe(left); }, Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
    }

    menu_up_ = new QWidget(this);
    menu_up_->setObjectName("menuViewUp");
    menu_up_->setStyleSheet("background:rgba(0,0,0,120)");
    auto* up = new QHBoxLayout(menu_up_);
    btn_back_ = make_button(menu_up_, "btnGoBack", QStringLiteral("返回"));
    title_ = make_label(menu_up_, "labelTitel");
    title_->setAlignment(Qt::AlignCenter);
    net_label_ = make_label(menu_up_, "netLabel", QStringLiteral("当前为移动网络，已切换到标清"));
    net_label_->setStyleSheet("color:#ffcc00;background:transparent");
    net_label_->hide();
    btn_connect_type_ = make_button(menu_up_, "btnConnectType", QStringLiteral("连接方式"));
    btn_switch_stream_ = make_button(menu_up_, "btnSwitchStream", QStringLiteral("高清"));
    up->addWidget(btn_back_);
    // Stretch factor 1 gives the title all the spare width between the back button and the
    // right-hand buttons.
    up->addWidget(title_, 1);
    up->addWidget(net_label_);
    up->addWidget(btn_connect_type_);
    up->addWidget(btn_switch_stream_);

    menu_left_ = new QWidget(this);
    menu_left_->setObjectName("menuViewLeft");
    auto* left = new QVBoxLayout(menu_left_);
    btn_speak_ = make_button(menu_left_, "btnSpeak", QStringLiteral("按住说话"));
    btn_listen_ = make_button(menu_left_, "btnListen", QStringLiteral("监听"));
    btn_zoom_in_ = make_button(menu_left_, "btnZoomIn", QStringLiteral("变倍+"));
    btn_zoom_out_ = make_button(menu_left_, "btnZoomOut", QStringLiteral("变倍-"));
    for (QPushButton* b : {btn_speak_, btn_listen_, btn_zoom_in_, btn_zoom_out_})
        left->addWidget(b);
    // The trailing stretch keeps the buttons at the top. The constructor inserts the patrol button
    // just before it.
    left->addStretch();

    menu_right_ = new QWidget(this);
    menu_right_->setObjectName("menuViewRight");
    auto* right = new QVBoxLayout(menu_right_);
    btn_record_ = make_button(menu_right_, "btnRecord", QStringLiteral("录像"));
    btn_snapshot_ = make_button(menu_right_, "btnSnapshot", QStringLiteral("抓拍"));
    btn_defense_ = make_button(menu_right_, "btnDefense", QStringLiteral("布防"));
    for (QPushButton* b : {btn_record_, btn_snapshot_, btn_defense_}) right->addWidget(b);
    right->addStretch();

    // The prompts are children of the screen itself, placed by lay_out and shown only by the
    // start_*_prompt functions.
    ptz_prompt_ = make_label(this, "myptzImageView");
    ptz_prompt_->setAlignment(Qt::AlignCenter);
    ptz_prompt_->hide();
    speak_prompt_ = make_label(this, "mySpeakImageView", QStringLiteral("正在对讲"));
    speak_prompt_->hide();
    record_image_ = make_label(this, "recordImageView");
    record_image_->setStyleSheet("color:#ff3030;background:transparent;font-size:18px");
    record_image_->hide();
    record_label_ = make_label(this, "recordLabel", QStringLiteral("00:00:00"));
    record_label_->hide();

    // The cover fills the screen while loading. It holds a rotating symbol and a text line,
    // centred between two stretches.
    cover_ = new QWidget(this);
    cover_->setObjectName("coverView");
    cover_->setStyleSheet("background:black");
    auto* cover = new QVBoxLayout(cover_);
    load_round_ = make_label(cover_, "loadRoundImgView");
    load_round_->setAlignment(Qt::AlignCenter);
    load_label_ = make_label(cover_, "loadDevLabel");
    load_label_->setAlignment(Qt::AlignCenter);
    cover->addStretch();
    cover->addWidget(load_round_);
    cover->addWidget(load_label_);
    cover->addStretch();

    // The record button starts disabled; every control waits for the stream.
    for (QPushButton* b :
         {btn_listen_, btn_speak_, btn_record_, btn_snapshot_, btn_defense_, btn_switch_stream_})
        b->setEnabled(false);
    btn_zoom_in_->setProperty("tag", k_tag_zoom_in);
    btn_zoom_out_->setProperty("tag", k_tag_zoom_out);
    btn_connect_type_->setProperty("tag", k_tag_connect_type);

    connect(btn_back_, &QPushButton::clicked, this, [this] { backRequested(); });
    connect(btn_listen_, &QPushButton::clicked, this, [this] { engine_->listen_pressed(); });
    // Pressed and released drive talk separately, so talk lasts as long as the button is held.
    connect(btn_speak_, &QPushButton::pressed, this, [this] { engine_->speak_pressed(); });
    connect(btn_speak_, &QPushButton::released, this, [this] { engine_->speak_released(); });
    connect(btn_defense_, &QPushButton::clicked, this, [this] { engine_->defense_pressed(); });
    connect(btn_switch_stream_, &QPushButton::clicked, this,
            [this] { engine_->switch_stream_pressed(); });
    connect(btn_snapshot_, &QPushButton::clicked, this, [this] { engine_->snapshot_pressed(); });
    connect(btn_record_, &QPushButton::clicked, this, [this] {
        // The engine decides whether a recording runs; the button shows it.
        btn_record_->setChecked(engine_->recording());
        engine_->record_pressed();
    });
    // Each lambda captures its own button and reads the tag at click time.
    for (QPushButton* b : {btn_zoom_in_, btn_zoom_out_, btn_connect_type_})
        connect(b, &QPushButton::clicked, this,
                [this, b] { ButtonZoomAction(b->property("tag").toInt()); });
    // This starts the cover's spinner timer before the screen is first shown.
    show_cover(true);
}

void QVPlayerViewController::resizeEvent(QResizeEvent* event) {
    qv::plat::Screen::resizeEvent(event);
    lay_out();
}

// Positions are fixed pixels. With a width of 800, the right menu starts at x 690, the record dot
// at 550 and its time at 574.
void QVPlayerViewController::lay_out() {
    const int w = width(), h = height();
    scroll_->setGeometry(0, 0, w, h);
    // Runs after the scroll area has its new size.
    zoom_->lay_out();
    cover_->setGeometry(0, 0, w, h);
    menu_up_->setGeometry(0, 0, w, 56);
    menu_left_->setGeometry(0, 64, 110, h - 64);
    menu_right_->setGeometry(w - 110, 64, 110, h - 64);
    ptz_prompt_->setGeometry(0, h - 60, w, 40);
    speak_prompt_->setGeometry(120, 70, 160, 30);
    record_image_->setGeometry(w - 250, 70, 24, 30);
    record_label_->setGeometry(w - 224, 70, 100, 30);
    // Raise order: the cover goes over the picture, side menus and prompts. The top bar (with
    // Back) stays over the cover, and an alert goes over everything.
    cover_->raise();
    menu_up_->raise();
    if (network_alert_) network_alert_->raise();
}

QPushButton* QVPlayerViewController::button_of(player_button b) const {
    switch (b) {
        case player_button::back:
            return btn_back_;
        case player_button::speak:
            return btn_speak_;
        case player_button::listen:
            return btn_listen_;
        case player_button::record:
            return btn_record_;
        case player_button::snapshot:
            return btn_snapshot_;
        case player_button::defense:
            return btn_defense_;
        case player_button::switch_stream:
            return btn_switch_stream_;
    }
    // Reached only for a value outside the enum's listed cases.
    return btn_back_;
}

void QVPlayerViewController::show_image(player_button b, const QString& image) {
    QPushButton* button = button_of(b);
    // The image name is kept as a property even when it has no text mapping.
    button->setProperty("image", image);
    const QString text = text_of_image(image);
    if (!text.isEmpty()) button->setText(text);
}

void QVPlayerViewController::show_cover(bool shown) {
    cover_->setVisible(shown);
    if (shown) {
        cover_->raise();
        menu_up_->raise();
        // An alert still up stays in sight over the cover.
        if (network_alert_) network_alert_->raise();
        // If the timer is already running it is not restarted, so repeated calls keep one spinner.
        if (!cover_timer_.active())
            cover_timer_.start(k_cover_tick, true, [this] {
                static const char* const turns[] = {"◐", "◓", "◑", "◒"};
                // Cycles 0 to 3: from 3 the next tick shows index 0. Hiding the cover stops the
                // timer but keeps the angle, so the spinner resumes where it stopped.
                cover_angle_ = (cover_angle_ + 1) % 4;
                load_round_->setText(QString::fromUtf8(turns[cover_angle_]));
            });
    } else {
        cover_timer_.stop();
    }
}

void QVPlayerViewController::viewDidLoad() {
    // A camera of the local network has no platform record to patrol.
    if (!engine_->played_from_lan()) shop_round_->initShopRound();
}

void QVPlayerViewController::viewWillAppear() {
    setNavigationBarHidden(true);
    // Runs on every appearance, not only the first.
    engine_->check_network_status();
}

void QVPlayerViewController::viewDidAppear() {
    // Connects each time the screen appears, using the channel from setChannelID.
    engine_->connect(channel_);
}

void QVPlayerViewController::viewWillDisappear() {}

void QVPlayerViewController::backRequested() {
    engine_->go_back();
}

void QVPlayerViewController::PlayerStopBackground() {
    engine_->stop_for_background();
}

void QVPlayerViewController::touchArea(long area) {
    // The long area is narrowed to int and sent as a one-element list, with whether the picture is
    // enlarged.
    engine_->touch_directions({static_cast<int>(area)}, zoomed());
}

void QVPlayerViewController::touchAreas(const std::vector<int>& areas) {
    engine_->touch_directions(areas, zoomed());
}

void QVPlayerViewController::touchCentralArea() {
    // A tap in the centre only shows or hides the bars; nothing goes to the engine.
    toggleControlBarHidden();
}

void QVPlayerViewController::toggleControlBarHidden() {
    // The flag starts false, so the first call hides all three bars and sets it true; the next
    // call shows them again.
    for (QWidget* bar : {menu_up_, menu_left_, menu_right_}) bar->setVisible(control_bar_hidden_);
    control_bar_hidden_ = !control_bar_hidden_;
}

void QVPlayerViewController::ButtonZoomAction(int tag) {
    // A tag outside the three constants does nothing.
    if (tag == k_tag_zoom_in)
        engine_->touch_directions({k_ptz_zoom_in}, zoomed());
    else if (tag == k_tag_zoom_out)
        engine_->touch_directions({k_ptz_zoom_out}, zoomed());
    else if (tag == k_tag_connect_type)
        engine_->show_connect_type();
}

double QVPlayerViewController::zoomScale() const {
    return zoom_->scale();
}

bool QVPlayerViewController::zoomed() const {
    // Exact comparison: any scale other than the minimum counts as zoomed, even one barely above
    // it.
    return zoomScale() != picture_zoom::k_min_scale;
}

void QVPlayerViewController::setZoomScale(double scale) {
    // About the middle of what is shown.
    zoom_->zoom_at(scale, QRectF(QPointF(), scroll_->maximumViewportSize()).center());
}

void QVPlayerViewController::swipe(bool left) {
    // The patrol panel belongs to the camera its picture came from: no
    // switching while it is open.
    if (!shop_round_->isHidden()) return;
    // Whether the picture is zoomed goes along with the swipe; the engine decides what to do with
    // it.
    engine_->swipe(left, zoomed());
}

void QVPlayerViewController::show_network_alert() {
    // Every failure asks for the alert; one up already says it all.
    if (network_alert_) {
        network_alert_->raise();
        return;
    }
    // Built with this screen as parent and this screen as its delegate, so the answer comes back
    // to QVAlertView_clickedButtonAtIndex.
    auto* alert =
        new QVAlertView(1, QString(), QStringLiteral("网络异常!"), QStringLiteral("重新连接"),
                        QStringLiteral("取消"), QString(), false, this);
    alert->setQVAlertDelegate(this);
    alert->adjustSize();
    alert->resize(std::max(alert->width(), 280), alert->height());
    // Centred on the screen: on 800 by 480 with a 280 by 120 alert it lands at (260, 180).
    alert->move((width() - alert->width()) / 2, (height() - alert->height()) / 2);
    alert->show();
    alert->raise();
    // A QPointer reads null once the alert is deleted, so a later failure builds a new one.
    network_alert_ = alert;
}

void QVPlayerViewController::close_network_alert() {
    if (!network_alert_) return;
    network_alert_->hide();
    network_alert_->deleteLater();
    // Clearing it lets the next failure build a new alert instead of raising one that is about to
    // be deleted.
    network_alert_.clear();
}

void QVPlayerViewController::QVAlertView_clickedButtonAtIndex(QVAlertView* alert, int index) {
    // Only the network alert clears the pointer; any alert that answers is hidden and deleted, and
    // its index goes to the engine.
    if (alert == network_alert_) network_alert_.clear();
    alert->hide();
    alert->deleteLater();
    engine_->network_alert_answered(index);
}

void QVPlayerViewController::save_snapshot(const QImage& image) {
    // Named by the time; the album answers on the UI thread.
    const QString name =
        QStringLiteral("IMG_%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    // The save answers later; the QPointer keeps the toast from using a screen already destroyed.
    const QPointer<QVPlayerViewController> self(this);
    qv::plat::save_to_album(image, name, [self](int code, const QString&) {
        if (self)
            qv::plat::show_toast(snapshot_text(player_engine::snapshot_saved_key(code)), self);
    });
}

void QVPlayerViewController::start_ptz_prompt() {
    ptz_prompt_->show();
    // A prompt already running just stays shown; its counter is not reset.
    if (ptz_timer_.active()) return;
    ptz_counter_ = 0;
    ptz_timer_.start(k_prompt_tick, true, [this] {
        if (ptz_counter_ >= k_ptz_prompt_ticks) {
            ptz_timer_.stop();
            ptz_prompt_->hide();
            ptz_counter_ = 0;
            return;
        }
        // Even ticks show the first image and text and odd ticks the second, so ticks 0 to 5
        // alternate them.
        ptz_prompt_->setProperty("image", ptz_counter_ % 2 == 0 ? "play page_prompt_gesture 1.png"
                                                                : "play page_prompt_gesture 2.png");
        ptz_prompt_->setText(ptz_counter_ % 2 == 0 ? QStringLiteral("点击画面四周控制云台")
                                                   : QStringLiteral("左右滑动切换摄像机"));
        ++ptz_counter_;
    });
}

void QVPlayerViewController::stop_ptz_prompt() {
    ptz_timer_.stop();
    ptz_counter_ = 0;
    ptz_prompt_->hide();
}

void QVPlayerViewController::start_speak_prompt() {
    speak_prompt_->show();
    // Unlike the gesture prompt, this one runs until stop_speak_prompt; its counter is reset only
    // there.
    if (speak_timer_.active()) return;
    speak_timer_.start(k_prompt_tick, true, [this] {
        speak_prompt_->setProperty("image", speak_counter_ % 2 == 0
                                                ? "play page_prompt_speak.png"
                                                : "play page_prompt_speak 1.png");
        speak_prompt_->setText(speak_counter_ % 2 == 0 ? QStringLiteral("正在对讲 ●")
                                                       : QStringLiteral("正在对讲 ○"));
        ++speak_counter_;
    });
}

void QVPlayerViewController::stop_speak_prompt() {
    speak_timer_.stop();
    speak_counter_ = 0;
    speak_prompt_->hide();
}

void QVPlayerViewController::start_record_prompt() {
    record_label_->show();
    record_image_->show();
    if (record_timer_.active()) return;
    // Each tick flips the red dot on or off and rereads the engine's recorded seconds. The label
    // keeps its previous text until the first tick.
    record_timer_.start(k_prompt_tick, true, [this] {
        record_image_->setText(record_counter_ % 2 == 0 ? QStringLiteral("●") : QString());
        record_label_->setText(QVTimeManager::SecondConvertTime(engine_->recorded_seconds()));
        ++record_counter_;
    });
}

void QVPlayerViewController::stop_record_prompt() {
    record_label_->hide();
    record_image_->hide();
    record_counter_ = 0;
    // Reset so the next recording starts at zero instead of the last time shown.
    record_label_->setText(QStringLiteral("00:00:00"));
    record_timer_.stop();
}

}  // namespace qv::player
