#pragma once
// The alarm screens as the session opens them: the alarm and message lists
// of the signed-in account, and its alarm sound choice (which the settings
// push when alarms are received).

#include "app/records/alarms/QVAlarmChoiceController.h"
#include "app/records/alarms/QVNotificationViewController.h"

namespace qv::app {

QVNotificationViewController* make_notification_screen();
QVAlarmChoiceController* make_alarm_choice_screen();

}  // namespace qv::app
