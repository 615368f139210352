// Time of one field edit's full path on the revision C map: one keystroke in a
// field editor stores the value, the page announces it, and the register
// controller rewrites both channels of the settings file and syncs it.
#include "link/serialcontroller.h"
#include "registers/register.h"
#include "registers/registercontroller.h"
#include "registers/registerlineedit.h"
#include "registers/registerwidget.h"

#include "support/testmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    // A private settings file, so the benchmark never touches the user's.
    QTemporaryDir configHome;
    if (!usePrivateEnvironment(configHome))
        return 2;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings().setValue(QStringLiteral("chipid"), 67);

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 500;

    SerialController serial;
    RegisterController controller(&serial);
    RegisterWidget page;
    QObject::connect(&page, &RegisterWidget::sigRegisterUpdated, &controller,
                     &RegisterController::updateSettings);

    // CONFIG's LOCK field: one binary digit, so one keystroke replaces it.
    RegisterLineEdit *editor = nullptr;
    for (RegisterLineEdit *candidate : page.findChildren<RegisterLineEdit *>()) {
        if (candidate->registerField()->name == QLatin1String("LOCK"))
            editor = candidate;
    }
    if (!editor) {
        std::fprintf(stderr, "no LOCK field on the page\n");
        return 1;
    }

    std::vector<double> milliseconds;
    milliseconds.reserve(size_t(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        editor->selectAll();
        const char digit = (i % 2 == 0) ? '1' : '0';
        timer.start();
        QTest::keyClick(editor, digit);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (editor->registerField()->value != quint16(digit - '0')) {
            std::fprintf(stderr, "the edit did not reach the record\n");
            return 1;
        }
    }
    if (QSettings().value(QStringLiteral("channels/1/registers/6/fields/2/value")).toInt()
        != editor->registerField()->value) {
        std::fprintf(stderr, "the edit did not reach the settings file\n");
        return 1;
    }

    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&milliseconds](double q) {
        return milliseconds[std::min(milliseconds.size() - 1, size_t(q * milliseconds.size()))];
    };
    std::printf("field edit, revision C map, %d runs: median %.3f ms, p90 %.3f ms, max %.3f ms "
                "(goal: median under 16 ms)\n",
                runs, at(0.5), at(0.9), milliseconds.back());
    return at(0.5) < 16.0 ? 0 : 1;
}
