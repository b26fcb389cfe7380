#include "io/formats/SaveFile.h"

void SaveFile::flush()
{
    if (!mBuffer.isEmpty() && mFile.write(mBuffer) != mBuffer.size())
        mFailed = true;
    mBuffer.clear();
}

bool SaveFile::commit()
{
    flush();
    if (mFailed) {
        mFile.cancelWriting();
        mFile.commit();
        return false;
    }
    return mFile.commit();
}
