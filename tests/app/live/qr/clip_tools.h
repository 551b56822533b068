#pragma once
// Video in place of a camera for the add-by-code screen, made with qrencode
// and ffmpeg: Motion-JPEG clips, quick to make and decoded by GStreamer's
// good plugins. The scanning tests (video_clips.h) and the stage, which
// hands the demo a code to scan, make theirs here.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::clips {

// Runs a tool to its end; true when it succeeded.
inline bool run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 320x240 clip at out (an .avi) from ffmpeg's input arguments.
inline bool make_clip(const QString& out, const QStringList& input, int seconds, int fps) {
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y"};
    args << input << "-t" << QString::number(seconds) << "-r" << QString::number(fps) << "-vf"
         << "scale=320:240:force_original_aspect_ratio=decrease,"
            "pad=320:240:(ow-iw)/2:(oh-ih)/2:color=white,format=yuvj420p"
         << "-c:v"
         << "mjpeg"
         << "-q:v"
         << "3" << out;
    return run_tool("ffmpeg", args);
}

// A printed code of text held still in front of the camera, as a clip at
// out; the code's picture is kept beside it (out with ".png" added).
inline bool make_code_clip(const QString& out, const QString& text) {
    const QString png = out + ".png";
    return run_tool("qrencode", {"-o", png, "-s", "6", "-m", "4", text}) &&
           make_clip(out, {"-loop", "1", "-i", png}, 2, 10);
}

}  // namespace qv::clips
