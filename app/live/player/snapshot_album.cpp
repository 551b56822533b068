#include "app/live/player/snapshot_album.h"

#include <QDateTime>
#include <QDir>

#include "app/platform/app_paths.h"

namespace qv::player {

int save_to_album(const QImage& image) {
    const QString dir = qv::plat::album_dir();
    if (!qv::plat::make_path(dir)) return k_album_unavailable;
    const QString name =
        QStringLiteral("%1/IMG_%2.png")
            .arg(dir, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    return image.save(name, "PNG") ? k_album_saved : k_album_write_failed;
}

QString snapshot_text(const QString& key) {
    static const std::pair<const char*, const char*> texts[] = {
        {"Player_SaveImageToAlbum", "图片已保存到相册"},
        {"Player_SaveImage3310", "相册不可用，图片保存失败"},
        {"Player_SaveImage3304", "存储空间不足，图片保存失败"},
        {"Player_SaveImage3301", "无法写入相册，图片保存失败"},
    };
    for (const auto& [k, text] : texts)
        if (key == QLatin1String(k)) return QString::fromUtf8(text);
    return QString();
}

}  // namespace qv::player
