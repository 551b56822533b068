#pragma once
// The rule for a new patrol item's name: Chinese letters, ASCII letters,
// digits, '_' and blanks; 1 to 8 UTF-16 units once the white space at both
// ends is gone; not the name of an existing item.

#include <QString>
#include <QStringList>

struct QVPatrolItemNameCheck {
    bool accepted = false;
    QString name;     // the name to send (trimmed), when accepted
    QString message;  // why not, when refused
};

QVPatrolItemNameCheck checkPatrolItemName(const QString& typed, const QStringList& existing);
