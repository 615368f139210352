#include "registers/definitions.h"

// Definition order is construction order; ABOUT_TEXT comes after every
// constant it is built from.
const QString APPLICATION_NAME = QStringLiteral("HPD5520-KIT Controller");
const QString APPLICATION_VERSION = QStringLiteral("1.0");
const QString APPLICATION_ICON = QStringLiteral("talvik.ico");
const QString COMPANY_NAME_ACCENTED = QString::fromUtf8("Talv\xc3\xadk Technologies Inc.");
const QString COMPANY_NAME = QStringLiteral("Talvik Technologies Inc.");
// A reserved test domain: the About link must not lead to somebody's site.
const QString COMPANY_DOMAIN = QStringLiteral("talvik.example");
const QString RELEASE_YEAR = QStringLiteral("2019");
const QString IDE_NAME = QStringLiteral("Qt Creator");
const QString IDE_VERSION = QStringLiteral("4.8.1");
const QString ABOUT_TEXT = QStringLiteral("<p><b>") + APPLICATION_NAME + QLatin1Char(' ')
    + APPLICATION_VERSION + QStringLiteral("</b></p>") + QStringLiteral("<p>Copyright ")
    + RELEASE_YEAR + QLatin1Char(' ') + COMPANY_NAME_ACCENTED
    + QStringLiteral(" All rights reserved.</p>")
    + QStringLiteral("<p>This program was created using ") + IDE_NAME + QLatin1Char(' ')
    + IDE_VERSION + QStringLiteral("</p>")
    + QStringLiteral("<p>The program is provided AS IS with NO WARRANTY OF "
                     "ANY KIND, INCLUDING THE WARRANTY OF DESIGN, "
                     "MERCHANTABILITY AND FITNESS FOR A PARTICULAR "
                     "PURPOSE.</p>")
    + QStringLiteral("<p>Visit <a href=\"https://") + COMPANY_DOMAIN + QStringLiteral("\">")
    + COMPANY_DOMAIN + QStringLiteral("</a></p></p>");
const QString COMPATIBLE_FIRMWARE_VERSION = QStringLiteral("2.3");

// --- actuator presets (sensing) go here, before the register maps ---
// Every float here is exact in single precision, so the stored presets read
// back as the very numbers below.
const QList<SensingPreset> ACTUATOR_PRESETS = {
    { false,  QStringLiteral("TDK PowerHap 2.5G"),
      0.75f,  1.0f,
      0.75f,  100,
      180,    15,
      12,     0,
      0,      1,
      10,     60.0f,
      0.0f,   60.0f,
      -10.0f, 60.0f,
      0.0f,   60.0f,
      -10.0f },
    { false,  QStringLiteral("MIDE PPA-2014"),
      0.75f,  1.0f,
      0.75f,  100,
      180,    130,
      90,     130,
      90,     1,
      10,     95.0f,
      0.0f,   95.0f,
      -95.0f, 95.0f,
      0.0f,   95.0f,
      -95.0f },
};

// --- default register maps ---
const QList<Register> REGISTER_MAP_REV_B;
const QList<Register> REGISTER_MAP_REV_C;
