#pragma once
// Registration functions of the local-file and LAN-search classes. Each also
// runs from its own unit's static initialiser; a repeated call changes
// nothing, since the registry keeps the first registration.

void register_local_record();    // "uid.impl.utility.local_record"
void register_local_playback();  // "uid.impl.utility.local_playback"
void register_device_search();   // "uid.impl.utility.device_search"
void register_local_capture();   // "uid.impl.utility.local_capture"
