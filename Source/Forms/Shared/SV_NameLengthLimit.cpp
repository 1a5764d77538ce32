/*
 * Puts a validator on the edit that accepts or refuses the whole text through the caller's fits
 * test, and shows tooLong as a tooltip just below the edit whenever the edit refuses an input.
 */
#include "Source/Forms/Shared/SV_NameLengthLimit.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

#include <utility>

namespace {

class TNameLengthValidator final : public QValidator
{
public:
    TNameLengthValidator(QObject *parent, std::function<bool(const QString &)> fits)
        : QValidator(parent), m_fits(std::move(fits))
    {
    }

    // Never answers Intermediate, so a refused keystroke or paste is dropped at once and the edit
    // emits inputRejected.
    State validate(QString &input, int &) const override { return m_fits(input) ? Acceptable : Invalid; }

private:
    const std::function<bool(const QString &)> m_fits;
};

} // namespace

void NameLengthLimitSet(QLineEdit *edit, std::function<bool(const QString &name)> fits, const QString &tooLong)
{
    edit->setValidator(new TNameLengthValidator(edit, std::move(fits)));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, tooLong] {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), tooLong, edit);
    });
}
