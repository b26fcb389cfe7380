#pragma once

#include <QString>
#include <QStringList>

// A cursor over the fields of one split text line. The first missing field
// or failed conversion clears good; later reads then do nothing, so reads
// chain and the line is judged once at the end. Numbers are read as Qt reads
// them in the C locale ("." as decimal point, whatever the user's locale).
class TokenReader
{
public:
    // The 1-based indices of one OBJ face corner; -1 when absent or not a
    // number. The flags tell a written relative index -1 from an absent one.
    struct FaceVertex
    {
        int vertex = -1;
        int texture = -1;
        int normal = -1;
        bool hasVertex = false;
        bool hasTexture = false;
    };

    TokenReader() = default;
    explicit TokenReader(const QStringList &tokens) { load(tokens); }

    // Starts on a new line: good, the fields in line order.
    void load(const QStringList &tokens);
    bool good() const { return mGood; }
    // Result of the last number conversion.
    bool converted() const { return mConverted; }
    int remaining() const { return mTokens.size() - mNext; }

    TokenReader &readDouble(double &out);
    TokenReader &readFloat(float &out);
    TokenReader &readString(QString &out);
    // The next field as vertex[/texture[/normal]] ("7", "7/3", "7/3/5", "7//5").
    FaceVertex readFaceVertex();

private:
    bool take(QString &field);

    bool mGood = false;
    bool mConverted = true;
    QStringList mTokens;
    int mNext = 0;
};

// Splits a line at runs of white space, dropping empty fields.
QStringList splitFields(const QString &line);
