#pragma once
// Locks and unlocks the keyring the keyring_test wrapper gives a test (its
// default collection), as a user locks the keyring and later types its
// password. Only for that private keyring: the password is the wrapper's.
// Kept apart from Qt's headers, which GLib's do not compile beside.

namespace qv::test {

// True once the default collection is locked.
bool lock_keyring();
// True once the default collection is unlocked again.
bool unlock_keyring();

}  // namespace qv::test
