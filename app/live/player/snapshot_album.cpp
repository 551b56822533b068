/*
 * Looks up a snapshot key in a fixed table by a linear scan; an unknown key gives an empty
 * QString.
 */
#include "app/live/player/snapshot_album.h"

namespace qv::player {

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
