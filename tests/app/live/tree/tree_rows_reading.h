#pragma once
// Reading the rows of the device screens as the user sees them, for a
// screen fixture with or without the SDK double.

#include <QLabel>
#include <QString>
#include <vector>

namespace qv::test {

template <class Fixture>
class TreeRowsReading : public Fixture {
protected:
    // The visible widget of that name (screens below the top one keep
    // theirs, hidden).
    template <class T = QWidget>
    T* shown(const QString& name) const {
        for (T* w : this->template find_all<T>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    // The name shown in row i, or "" when there is no such row.
    QString row_name(int i) const {
        auto* row = shown(QString("row_%1").arg(i));
        if (row == nullptr) return {};
        auto* l = row->template findChild<QLabel*>("cellLabel");
        return l ? l->text() : QString();
    }
    QString row_counts(int i) const {
        auto* row = shown(QString("row_%1").arg(i));
        auto* l = row ? row->template findChild<QLabel*>("statistics") : nullptr;
        return l && l->isVisible() ? l->text() : QString();
    }
    std::vector<QString> row_names() const {
        std::vector<QString> out;
        for (int i = 0;; ++i) {
            if (shown(QString("row_%1").arg(i)) == nullptr) return out;
            out.push_back(row_name(i));
        }
    }
};

}  // namespace qv::test
