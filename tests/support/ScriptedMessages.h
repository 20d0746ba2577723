#pragma once

#include "platform/logic/MessageService.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The message service of the tests: answers the prompts a test expects, in order, and records every
 * box shown. A prompt nobody expected, or one expected and never shown, is a failure that verify() reports.
 */
class ScriptedMessages : public MessageService
{
public:
    struct Shown
    {
        QString caption;
        QString text;
        MsgIcon icon;
        MsgButtons buttons;
    };

    /// Installs itself for its lifetime.
    ScriptedMessages();
    ~ScriptedMessages() override;

    /// Expects a box with exactly this text and icon, answered with `answer`.
    ScriptedMessages& expect(MsgIcon icon, const QString& text, int answer = mrOk);
    /// Expects a box whose text starts with `prefix`.
    ScriptedMessages& expectPrefix(MsgIcon icon, const QString& prefix, int answer = mrOk);
    /// Answers every box not expected with `answer` instead of failing (for set-ups whose boxes do not matter).
    void allowOthers(int answer)
    {
        m_othersAllowed = true;
        m_othersAnswer = answer;
    }

    int show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) override;

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    int pending() const { return int(m_expected.size()); }
    /// True when every expected box came and no other did; `problems()` says what went wrong.
    bool verify() const;
    QString problems() const;
    void clear();

private:
    struct Expected
    {
        MsgIcon icon;
        QString text;
        bool prefix;
        int answer;
    };
    QList<Expected> m_expected;
    QList<Shown> m_shown;
    QStringList m_problems;
    MessageService* m_previous = nullptr;
    bool m_othersAllowed = false;
    int m_othersAnswer = mrCancel;
};

/// Fails the current test function when the script was not kept.
#define VERIFY_MESSAGES(m) QVERIFY2((m).verify(), qPrintable((m).problems()))
