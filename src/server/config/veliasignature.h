// Signing of Velia configuration files: Base64(SHA-1(key + compacted JSON text)).
#pragma once

#include <QByteArray>

// The text without white space outside string values.
QByteArray compactJson(const QByteArray text);
// Stores the Base64 signature of text into out; true.
bool computeSignature(const QByteArray text, QByteArray& out);
// Cuts the first "_sig" member out of text and stores its value into out; false when the text
// has none (nothing changed).
bool popSignatureFromJson(QByteArray& text, QByteArray& out);
// Constant-time comparison of two signatures.
bool signaturesEqual(const QByteArray& a, const QByteArray& b);

// The signing key (16 bytes); every process that writes or checks files must use the same.
QByteArray veliaSigningKey();
// Replaces the key (from the store's "veliaSigningKey" setting); an empty key keeps the default.
void setVeliaSigningKey(const QByteArray& key);
