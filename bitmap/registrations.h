#pragma once
// Registers "uid.impl.bitmap.rgb" and "uid.impl.bitmap.yuv". Also runs from
// the picture area's static initialiser; a repeated call changes nothing.
void register_picture_classes();
