#pragma once

#include <QString>

// Reversible scrambling of the passwords kept in the settings (the saved connection list and the
// password values of the option sections). It keeps a password from being read at a glance in
// the registry file; it is no encryption.
//
// A scrambled password is 2·N + 4 characters of the alphabet "]<=;@~_[|:',.>!?", where N is the
// byte length of the password padded with NUL to at least 64 bytes. Passwords travel as their
// UTF-8 bytes and come back byte for byte, blanks at either end included (a server password may
// hold them). Texts of earlier versions, padded with blanks, still read: their passwords come
// back without blanks and control characters at either end, as those versions kept them.

// The scrambled text of Plain; a new random choice each time, so the same password gives
// different texts. The empty text stays empty.
QString ScramblePassword(const QString& Plain);

// The password back from a scrambled text. The empty text, and a text that does not decode to
// valid UTF-8, give the empty text.
QString UnscramblePassword(const QString& Text);
