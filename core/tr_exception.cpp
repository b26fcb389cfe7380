#include "core/tr_exception.h"

#include <QCoreApplication>

tr_exception::tr_exception(const char *context, const char *key) noexcept
    : mContext(context)
    , mKey(key)
{
}

const char *tr_exception::what() const noexcept
{
    return mKey;
}

QString tr_exception::translated() const
{
    return QCoreApplication::translate(mContext, mKey, nullptr, -1);
}
