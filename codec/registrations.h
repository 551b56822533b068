#pragma once
// Registers the five classes of the codec area: the video and audio codecs
// and the three placeholders. Also runs from the area's static initialiser; a
// repeated call changes nothing.
void register_codec_binders();
