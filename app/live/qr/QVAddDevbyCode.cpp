/*
 * A screen that reads a device's SN and key from a QR code and then binds the device under a
 * user-given name. StartScan toggles the capture source on and off. Each decoded code goes from
 * the capture callback through myQueue_ to the UI thread, and captureOutput takes the first QR
 * code read while isReading_ is set. codeRead fills the labels and swaps the scan button for the
 * add button. AddDevbyCode binds the device behind a progress shade, and showResult asks what to
 * do next. A static initializer registers the screen's factory and two demo steps that drive it.
 */
#include "QVAddDevbyCode.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/live/adddevice/add_device_links.h"
#include "app/live/adddevice/bind_flow.h"
#include "app/live/tree/QVExpandViewController.h"
#include "app/live/tree/tree_demo.h"
#include "app/platform/bundle.h"
#include "app/platform/demo_input.h"
#include "app/platform/dialogs.h"
#include "app/platform/navigation_controller.h"
#include "app/platform/progress_hud.h"
#include "app/platform/registry.h"
#include "app/platform/toast.h"
#include "app/platform/top_screen.h"
#include "app/platform/ui_thread.h"
#include "clip_feed.h"
#include "qr_code_text.h"
#include "video_preview.h"

QVAddDevbyCode::QVAddDevbyCode(QWidget* parent) : Screen(parent) {
    setObjectName("QVAddDevbyCode");
    setTitle(QStringLiteral("条形码添加"));
    auto* layout = new QVBoxLayout(this);
    resultImage_ = new QLabel(QStringLiteral("将二维码放入框内"), this);
    resultImage_->setObjectName("resultImage");
    resultImage_->setAlignment(Qt::AlignCenter);
    resultImage_->setMinimumHeight(180);
    resultImage_->setStyleSheet("border: 2px solid #4aa3df; background: #1d2630; color: #ccc;");
    // The preview goes inside the frame, over its hint, while scanning.
    auto* previewLayout = new QVBoxLayout(resultImage_);
    // The 2-pixel margins match the frame's 2-pixel border, so the preview leaves the border
    // visible.
    previewLayout->setContentsMargins(2, 2, 2, 2);
    labelSN_ = new QLabel(this);
    labelSN_->setObjectName("labelSN");
    labelSN_->setTextFormat(Qt::PlainText);  // outside text is never markup
    labelKEY_ = new QLabel(this);
    labelKEY_->setObjectName("labelKEY");
    labelKEY_->setTextFormat(Qt::PlainText);  // outside text is never markup
    textName_ = new QLineEdit(this);
    textName_->setObjectName("textName");
    textName_->setPlaceholderText(QStringLiteral("请输入设备名称"));
    btnStartScan_ = new QPushButton(QStringLiteral("开始扫描"), this);
    btnStartScan_->setObjectName("btnStartScan");
    btnAddDev_ = new QPushButton(QStringLiteral("添加"), this);
    btnAddDev_->setObjectName("btnAddDev");
    // The add button stays hidden until codeRead parses a code; it then replaces the scan button.
    btnAddDev_->hide();
    layout->addWidget(resultImage_);
    layout->addWidget(new QLabel(QStringLiteral("SN:"), this));
    layout->addWidget(labelSN_);
    layout->addWidget(new QLabel(QStringLiteral("Key:"), this));
    layout->addWidget(labelKEY_);
    layout->addWidget(textName_);
    layout->addWidget(btnStartScan_);
    layout->addWidget(btnAddDev_);
    layout->addStretch();
    connect(btnStartScan_, &QPushButton::clicked, this, [this] { StartScan(); });
    connect(btnAddDev_, &QPushButton::clicked, this, [this] { AddDevbyCode(); });
    // Enter only drops the field's focus; it does not start the add.
    connect(textName_, &QLineEdit::returnPressed, textName_, [this] { textName_->clearFocus(); });
    // codeRead checks audioPlayer_ before playing, so a sound that could not be prepared only
    // means no beep.
    loadBeepSound();
}

QVAddDevbyCode::~QVAddDevbyCode() {
    // stopReading does nothing when no capture or preview exists, so it can run whether or not a
    // scan is on.
    stopReading();
}

void QVAddDevbyCode::loadBeepSound() {
    audioPlayer_ = qv::plat::ShortSound::prepare(qv::plat::bundle_file("beep.wav"));
}

void QVAddDevbyCode::viewDidDisappear() {
    // The camera is never left running behind another screen or after the
    // screen is gone.
    if (isReading_) endScan();
}

void QVAddDevbyCode::endScan() {
    // The capture and preview go first, then the button text and the flag are reset.
    stopReading();
    btnStartScan_->setText(QStringLiteral("开始扫描"));
    isReading_ = false;
}

void QVAddDevbyCode::StartScan() {
    if (isReading_) {
        endScan();
        return;
    }
    if (!startReading()) {
        // No camera, or access to it refused: the button alone would seem
        // to do nothing.
        qv::plat::show_toast(QStringLiteral("无法打开摄像头"));
        return;
    }
    btnStartScan_->setText(QStringLiteral("停止扫描"));
    isReading_ = true;
}

void QVAddDevbyCode::cameraUnavailable() {
    // The failure handler can fire after the scan has already ended; in that case nothing is
    // shown.
    if (!isReading_) return;
    endScan();
    qv::plat::show_toast(QStringLiteral("无法打开摄像头"));
}

bool QVAddDevbyCode::startReading() {
    // The factory can yield no source, and then the scan does not start.
    capture_ = qv::qr::make_capture_source();
    if (!capture_) return false;
    // Every callback holds a guarded pointer and checks it, because the capture source may call
    // back after the screen is deleted.
    QPointer<QVAddDevbyCode> self(this);
    capture_->setFailureHandler([self] {
        if (self) self->cameraUnavailable();
    });
    qv::plat::SerialQueue* queue = &myQueue_;
    // The capture callback does no work itself: it passes the code to the serial queue, which
    // posts it to the UI thread, so codes reach captureOutput one at a time and in order.
    const bool started = capture_->start([self, queue](const QString& type, const QString& text) {
        queue->async([self, type, text] {
            // captureOutput only reads its arguments and posts to the UI.
            qv::plat::post([self, type, text] {
                if (self) self->captureOutput(type, text);
            });
        });
    });
    if (!started) {
        // Dropping the source that failed lets the next StartScan build a fresh one.
        capture_.reset();
        return false;
    }
    // Without a video sink the scan still runs, but the frame shows only its hint text.
    if (QVideoSink* sink = capture_->videoSink()) {
        auto* preview = new qv::qr::VideoPreview(sink, resultImage_);
        resultImage_->layout()->addWidget(preview);
        preview->show();
        // videoPreviewLayer_ is a guarded pointer, so stopReading's delete is a no-op once the
        // preview has gone with its parent.
        videoPreviewLayer_ = preview;
    }
    return true;
}

void QVAddDevbyCode::stopReading() {
    delete videoPreviewLayer_.data();
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
}

void QVAddDevbyCode::captureOutput(const QString& type, const QString& text) {
    // Codes of any other type are ignored and leave the scan running.
    if (type != QString::fromUtf8(qv::qr::k_qr_type)) return;
    if (!isReading_) return;  // a code that arrived after the scan stopped
    // The flag is cleared before the stop, so a second frame of the same code that is already
    // queued is dropped at the check above.
    isReading_ = false;
    QPointer<QVAddDevbyCode> self(this);
    // The stop is deferred to a later turn of the UI thread; codeRead below runs first.
    qv::plat::post([self] {
        if (self) self->stopReading();
    });
    codeRead(text);
}

void QVAddDevbyCode::codeRead(const QString& text) {
    if (const auto parts = qv::qr::split_code_text(text)) {
        labelSN_->setText(parts->sn);
        labelKEY_->setText(parts->key);
        btnAddDev_->show();
        btnStartScan_->hide();
    } else {
        // A code that does not split into SN and key clears the SN and brings the scan button
        // back, so the user can scan again.
        labelSN_->clear();
        btnAddDev_->hide();
        btnStartScan_->show();
    }
    // The beep sounds for every QR code taken, whether or not it parsed.
    ++beeps_;
    if (audioPlayer_) audioPlayer_->play();
}

void QVAddDevbyCode::AddDevbyCode() {
    // The code is rebuilt from the labels' text, and the buttons are reset before the check, so a
    // rejected code leaves scanning available.
    const auto code = qv::qr::usable_code(labelSN_->text(), labelKEY_->text());
    btnAddDev_->hide();
    btnStartScan_->show();
    if (!code) return;
    auto* busy =
        qv::plat::ProgressHud::showOn(this, QString::fromUtf8(qv::adddevice::k_binding_label));
    QPointer<QVAddDevbyCode> self(this);
    qv::adddevice::start_bind(
        {code->sn, code->key, qv::qr::camera_name(textName_->text())}, k_add_timeout, busy,
        [self](bool ok) {
            if (self) self->showResult(ok);
        },
        [self] {
            // No message: the shade goes; a late bind is named, not reported.
            if (self) qv::plat::ProgressHud::hide_all(self);
        });
}

void QVAddDevbyCode::showResult(bool ok) {
    // The shade is removed first so that the alert is not left under it.
    qv::plat::ProgressHud::hide_all(this);
    qv::plat::AlertContent content;
    content.message = ok ? QStringLiteral("添加成功") : QStringLiteral("添加失败");
    content.others = {QStringLiteral("继续添加"), QStringLiteral("列表界面")};
    QPointer<QVAddDevbyCode> self(this);
    qv::plat::show_alert(this, content, [self](int index) {
        // Index 0, the first of the other buttons, leaves the form as it is for another camera;
        // any other answer ends the add flow, if the screen still exists.
        if (index != 0 && self) qv::adddevice::finish_add_flow(self);
    });
}

namespace {

// Runs once at static initialization; the flag itself is not read.
const bool registered = [] {
    qv::adddevice::add_device_links().byCode = [] { return new QVAddDevbyCode; };
    // The step needs the tree screen to be presenting a navigation controller, and it fails with a
    // note otherwise.
    qv::app::register_demo_step(234, "add-by-code", [](qv::app::DemoContext& c) {
        QVExpandViewController* tree = qv::tree::demo_tree_screen(c);
        auto* flow =
            tree ? qobject_cast<qv::plat::NavigationController*>(tree->presentedScreen()) : nullptr;
        if (flow == nullptr) {
            c.note = QStringLiteral("no add-device screens open");
            return false;
        }
        // The camera sees a printed code: a clip of one, looped.
        const QString clip = qEnvironmentVariable("QV_DEMO_CODE_CLIP");
        // The clip path comes from the environment and must name an existing file.
        if (clip.isEmpty() || !QFileInfo(clip).isFile()) {
            c.note = QStringLiteral("no code clip to scan (QV_DEMO_CODE_CLIP)");
            return false;
        }
        // Popping to the root first puts the new screen on a known stack.
        flow->popToRoot(false);
        auto* screen = new QVAddDevbyCode;
        flow->push(screen, false);
        // The factory is replaced only for this scan, so startReading plays the clip; it is reset
        // below whether or not a code was read.
        qv::qr::set_capture_source_factory(
            [clip] { return qv::qr::video_capture_source(qv::qr::clip_feed(clip)); });
        const bool scanning =
            qv::plat::click_button(screen->findChild<QPushButton*>("btnStartScan"));
        auto* sn = screen->findChild<QLabel*>("labelSN");
        auto* add = screen->findChild<QPushButton*>("btnAddDev");
        const bool read =
            scanning && c.wait_until([&] { return add->isVisible() && !sn->text().isEmpty(); }, 0);
        qv::qr::set_capture_source_factory(nullptr);
        if (!read) {
            c.note = scanning ? QStringLiteral("no code read from %1").arg(clip)
                              : QStringLiteral("the scan did not start");
            return false;
        }
        const QString code = sn->text();
        // The user names the camera before adding it.
        if (!qv::plat::type_text(screen->findChild<QLineEdit*>("textName"),
                                 QStringLiteral("Porch"))) {
            c.note = QStringLiteral("code %1 read, the name could not be typed").arg(code);
            return false;
        }
        if (!qv::plat::click_button(add)) {
            c.note = QStringLiteral("code %1 read, the add button could not be clicked").arg(code);
            return false;
        }
        // The result alert lies over the window.
        QLabel* result = nullptr;
        c.wait_until(
            [&] {
                // Keeps the last visible alert message among all the window's alert labels.
                for (QLabel* l : c.window->findChildren<QLabel*>("alert_message"))
                    if (l->isVisible()) result = l;
                return result != nullptr;
            },
            0);
        const QString said = result ? result->text() : QStringLiteral("no result");
        c.note = QStringLiteral("code %1 read and bound: %2").arg(code, said);
        // The step passes only if the message equals the text showResult gives for success.
        return said == QStringLiteral("添加成功");
    });
    // The user answers the result: 继续添加 keeps the form as it is, for the
    // next camera, and the alert goes.
    qv::app::register_demo_step(235, "add-by-code-continue", [](qv::app::DemoContext& c) {
        auto visible_result = [&c]() -> QWidget* {
            // Only an alert whose visible message is the success text counts as the result to
            // answer.
            for (QWidget* alert : c.window->findChildren<QWidget*>("alert"))
                for (QLabel* l : alert->findChildren<QLabel*>("alert_message"))
                    if (l->isVisible() && l->text() == QStringLiteral("添加成功")) return alert;
            return nullptr;
        };
        QWidget* alert = visible_result();
        // more stays null when there is no such alert or it has no button with that text.
        QPushButton* more = nullptr;
        if (alert != nullptr)
            for (QPushButton* b : alert->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("继续添加")) more = b;
        if (!qv::plat::click_button(more)) {
            c.note = QStringLiteral("no result alert to answer");
            return false;
        }
        auto* screen =
            qobject_cast<QVAddDevbyCode*>(qv::plat::top_screen_of(c.window->centralWidget()));
        const bool gone = c.wait_until([&] { return visible_result() == nullptr; }, 0);
        c.note = screen ? QStringLiteral("the form kept: %1")
                              .arg(screen->findChild<QLabel*>("labelSN")->text())
                        : QStringLiteral("the form is gone");
        // The step passes only when the alert has gone and the add screen is still on top.
        return gone && screen != nullptr;
    });
    return true;
}();

}  // namespace
