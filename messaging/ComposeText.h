#pragma once

class QPlainTextEdit;

/// The checks of a text before it is queued: a text of nothing or blanks is refused, and a text that goes in
/// parts is queued only when the user says so. False, with the focus in the box, when it is not to be queued.
bool textReadyToQueue(QPlainTextEdit* box);
