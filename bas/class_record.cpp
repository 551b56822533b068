/*
 * Defines the uid texts that name a class record's object and active-object tables.
 */
#include "bas/class_record.h"

const char* const k_uid_object = "uid.quenford.object";
const char* const k_uid_active_object = "uid.intf.bas.activeobject";
