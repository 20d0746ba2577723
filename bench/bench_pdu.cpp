// PDU encode and decode of a 70-character Chinese text, against python3-gammu doing the same in the same run.
// Needs no database (the argument scripts/bench passes is not read).
#include "bench/BenchSupport.h"
#include "messaging/logic/SmsPdu.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

namespace {
// Messages per run, also passed to the Python side so that both totals cover the same amount of
// work.
constexpr int kCount = 10000;

Bench::Figures figures(const QJsonArray& runsMs)
{
    // The values become the middle run, the fastest run and the number of runs. With five runs the
    // middle is index 2 after sorting; with four it is also index 2, the upper of the two middle
    // ones.
    std::vector<double> ms;
    for (const QJsonValue& v : runsMs)
        ms.push_back(v.toDouble());
    if (ms.empty())
        Bench::fail(QStringLiteral("the reference gave no figures"));
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), int(ms.size())};
}
} // namespace

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    // The same number of runs is handed to the Python script.
    const int runs = Bench::runs(5);
    const QString text
        = QStringLiteral("尊敬的会员您好：本店将于本周六举行会员答谢活动，凡持会员卡到店消费均可享受八折优惠，"
                         "另有精美礼品相送，数量有限，送完为止。欢迎光临！详情请咨询店内")
              .left(70);
    const QString number = QStringLiteral("+8613912345678");
    // Chinese text takes two bytes a character, so 70 characters fill the 140 bytes of one
    // message. A shorter text would make the figures describe something else, and a longer one
    // would need several parts.
    if (text.size() != 70 || SmsPartCount(text) != 1)
        Bench::fail(QStringLiteral("the text is not one message of 70 characters"));

    TSM_PARAM submit;
    submit.TPA = number;
    submit.TP_UD = text;
    submit.TP_PID = QStringLiteral("00");
    submit.TP_DCS = SmsDataCoding(text);
    submit.TP_VP = QStringLiteral("A7");
    QString ourPdu;
    // Built once outside the timing: the result goes to the peer to be read there, and a text that
    // cannot be encoded is noticed before the long runs.
    if (BuildSubmitPdu(submit, 0, 0, 0, ourPdu) <= 0)
        Bench::fail(QStringLiteral("BuildSubmitPdu refused the text"));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ORVANE_SOURCE_DIR "/bench/pdu_gammu_bench.py"), QString::number(kCount), QString::number(runs),
            text, number, ourPdu});
    // The script finishes all its work before our own timing starts, so the two do not compete for
    // the processor. It has ten minutes.
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        Bench::fail(QStringLiteral("python3-gammu: ") + QString::fromUtf8(python.readAllStandardError()));
    // Output that is not JSON gives an empty object, so the PDU is empty too and the check below
    // has nothing to match.
    const QJsonObject peer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QString deliver = peer[QStringLiteral("deliver")].toString();

    // Untimed: each side reads the other's PDU.
    TSM_PARAM read;
    // Both the text and the number must come back unchanged, otherwise the speed of a wrong result
    // would be reported.
    if (!ParseDeliverPdu(read, deliver, 0) || read.TP_UD != text || read.TPA != number)
        Bench::fail(QStringLiteral("our decoder does not read gammu's DELIVER"));
    const QJsonObject theirs = peer[QStringLiteral("ours")].toObject();
    if (theirs[QStringLiteral("text")].toString() != text || theirs[QStringLiteral("number")].toString() != number)
        Bench::fail(QStringLiteral("gammu does not read our SUBMIT"));

    // Writing the total to a volatile variable keeps the compiler from dropping loops whose
    // results nobody uses. It is written once per run, so it costs the loop nothing.
    volatile qsizetype sink = 0;
    const Bench::Figures encode = Bench::measure(runs, [&] {
        qsizetype total = 0;
        for (int i = 0; i < kCount; ++i) {
            QString pdu;
            BuildSubmitPdu(submit, 0, 0, 0, pdu);
            total += pdu.size();
        }
        sink = total;
    });
    const Bench::Figures decode = Bench::measure(runs, [&] {
        qsizetype total = 0;
        for (int i = 0; i < kCount; ++i) {
            // A new record for each message, so that nothing is carried over from the one before.
            TSM_PARAM p;
            ParseDeliverPdu(p, deliver, 0);
            total += p.TP_UD.size();
        }
        sink = total;
    });

    Bench::report(QStringLiteral("pdu.encode"),
        QStringLiteral("BuildSubmitPdu x %1 (70 Chinese characters)").arg(kCount), encode,
        QStringLiteral("python3-gammu EncodePDU x %1").arg(kCount), figures(peer[QStringLiteral("encode")].toArray()));
    Bench::report(QStringLiteral("pdu.decode"), QStringLiteral("ParseDeliverPdu x %1").arg(kCount), decode,
        QStringLiteral("python3-gammu DecodePDU x %1").arg(kCount), figures(peer[QStringLiteral("decode")].toArray()));
    return 0;
}
