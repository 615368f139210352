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
namespace {
// Revision C is the reference map; revision B differs from it in six places.
QList<Register> revisionCMap()
{
    return {
        Register(0, QStringLiteral("REFERENCE"), true, false,
                 {
                     Field { QStringLiteral("FIFO"), 0, 12, 0, 4095,
                             QStringLiteral(
                                 "Input of the FIFO.Desired amplitude of the output in 12-bit "
                                 "two\u2019s complement format. Driver will work with lower "
                                 "resolution waveform: shift data left to align MSBs.") },
                 }),
        Register(1, QStringLiteral("ION_BL"), true, false,
                 {
                     Field { QStringLiteral("FSWMAX"), 0, 2, 0, 3,
                             QStringLiteral("Set boost converter maximum switching frequency") },
                     Field { QStringLiteral("SB"), 3, 2, 0, 3,
                             QStringLiteral("Boost converter Blanking time") },
                     Field { QStringLiteral("IONSCALE"), 160, 8, 0, 255,
                             QStringLiteral("Minimum current required to turn ON HS.") },
                 }),
        Register(
            2, QStringLiteral("DEADTIME"), true, false,
            {
                Field { QStringLiteral("DHS"), 35, 7, 0, 127,
                        QStringLiteral("Power switch deadtime:Minimum time between low-side (LS) "
                                       "switch turn off and high-side (HS) switch turn on.") },
                Field { QStringLiteral("DLS"), 10, 5, 0, 31,
                        QStringLiteral("Power switch deadtime:Minimum time between HS switch turn "
                                       "off and LS switch turn on.") },
            }),
        Register(
            3, QStringLiteral("KP"), true, false,
            {
                Field { QStringLiteral("SQ"), 0, 1, 0, 1,
                        QStringLiteral("Square wave playback: In this mode, the user can send "
                                       "safely discontinuous waveforms with arbitrary sample rate. "
                                       "As soon as a sample is received, the output of the driver "
                                       "will start to move toward the new value.") },
                Field { QStringLiteral("KP"), 128, 11, 0, 2047,
                        QStringLiteral("Internal parameter.") },
            }),
        Register(
            4, QStringLiteral("KPA_KI"), true, false,
            {
                Field { QStringLiteral("KIBASE"), 2, 4, 0, 15,
                        QStringLiteral(
                            "Internal parameter.Pole location of the integrated PI controller") },
                Field { QStringLiteral("KPA"), 160, 8, 0, 255,
                        QStringLiteral("Internal parameter. Proportional gain used in the "
                                       "integrated PI controller") },
            }),
        Register(5, QStringLiteral("CONFIG"), true, false,
                 {
                     Field { QStringLiteral("BC"), 2, 5, 0, 31,
                             QStringLiteral("Data to output on SPI port (SDO pin).") },
                     Field { QStringLiteral("LOCK"), 0, 1, 0, 1, QStringLiteral("Register lock") },
                     Field { QStringLiteral("RST"), 0, 1, 0, 1, QStringLiteral("Software reset.") },
                     Field { QStringLiteral("OE"), 0, 1, 0, 1,
                             QStringLiteral("Enable waveform playback.") },
                     Field { QStringLiteral("DS"), 0, 1, 0, 1,
                             QStringLiteral("Power mode when not playing waveforms (OE = low).") },
                     Field { QStringLiteral("PLAY"), 0, 3, 0, 7,
                             QStringLiteral("Waveform play back speed.") },
                 }),
        Register(6, QStringLiteral("PARCAP"), true, false,
                 {
                     Field { QStringLiteral("UPI"), 0, 1, 0, 1,
                             QStringLiteral("Unidirectional Power Input.") },
                     Field { QStringLiteral("LMI"), 1, 1, 0, 1,
                             QStringLiteral("High Side (HS) switch current limit.") },
                     Field { QStringLiteral("CP5"), 1, 1, 0, 1,
                             QStringLiteral("Internal 5V charge pump") },
                     Field { QStringLiteral("CAL"), 1, 1, 0, 1,
                             QStringLiteral(
                                 "Internal calibration at start-up (deep sleep mode only).") },
                     Field { QStringLiteral("PARCAP"), 58, 8, 0, 255,
                             QStringLiteral("Internal parameter.") },
                 }),
        Register(
            7, QStringLiteral("SUP_RISE"), true, false,
            {
                Field {
                    QStringLiteral("SENSE"), 0, 1, 0, 1,
                    QStringLiteral(
                        "Mute the output to only read the actuator voltage without driving it.") },
                Field { QStringLiteral("VDD"), 5, 5, 0, 31,
                        QStringLiteral("Digital representation of the supply voltage (VDD).") },
                Field { QStringLiteral("TI_RISE"), 39, 6, 0, 63,
                        QStringLiteral("Proportional gain for the offset.") },
            }),
        Register(8, QStringLiteral("DAC"), false, false,
                 {
                     Field { QStringLiteral("DAC_HS"), 2, 6, 0, 63,
                             QStringLiteral("Internal calibration value.") },
                     Field { QStringLiteral("DAC_LS"), 2, 6, 0, 63,
                             QStringLiteral("Internal calibration value.") },
                 }),
        Register(9, QStringLiteral("RSVD1"), true, true,
                 {
                     Field { QStringLiteral("RSVD"), 0, 12, 0, 4095, QStringLiteral("Reserved.") },
                 }),
        Register(10, QStringLiteral("RSVD2"), true, true,
                 {
                     Field { QStringLiteral("RSVD"), 0, 12, 0, 4095, QStringLiteral("Reserved.") },
                 }),
        Register(11, QStringLiteral("RSVD3"), true, true,
                 {
                     Field { QStringLiteral("RSVD"), 0, 12, 0, 4095, QStringLiteral("Reserved.") },
                 }),
        Register(
            12, QStringLiteral("IC_STATUS"), false, false,
            {
                Field { QStringLiteral("STATE"), 0, 2, 0, 3,
                        QStringLiteral("STATE of the controller") },
                Field { QStringLiteral("OVV"), 0, 1, 0, 1, QStringLiteral("Over voltage bit.") },
                Field { QStringLiteral("OVT"), 0, 1, 0, 1,
                        QStringLiteral("Overtemperature status bit.") },
                Field { QStringLiteral("FULL"), 0, 1, 0, 1, QStringLiteral("FIFO is full.") },
                Field { QStringLiteral("EMPTY"), 1, 1, 0, 1, QStringLiteral("FIFO is empty.") },
                Field { QStringLiteral("FIFO_SPACE"), 0, 6, 0, 63,
                        QStringLiteral("Space available in FIFO for new data.") },
            }),
        Register(13, QStringLiteral("SENSE"), false, false,
                 {
                     Field { QStringLiteral("STATE"), 0, 2, 0, 3,
                             QStringLiteral("STATE of the controller") },
                     Field { QStringLiteral("VFEEDBACK"), 0, 10, 0, 1023,
                             QStringLiteral("Voltage feedback on 10 bits") },
                 }),
        Register(
            14, QStringLiteral("TRIM"), true, false,
            {
                Field { QStringLiteral("TRIM_RW"), 0, 2, 0, 3,
                        QStringLiteral("On demand trim control;") },
                Field { QStringLiteral("SDOBP"), 0, 1, 0, 1,
                        QStringLiteral("Assign internal clock signal to SDO pin.") },
                Field { QStringLiteral("TRIM_OSC"), 0, 6, 0, 63,
                        QStringLiteral("Oscillator trimming bits in two\u2019s complement. Maximum "
                                       "frequency at 0x1F, Minimum frequency at 0x20") },
                Field { QStringLiteral("TRIM_REG"), 0, 3, 0, 7,
                        QStringLiteral("1.8V Regulator trimming bits in two\u2019s complement. "
                                       "Maximum voltage at 0x3, Minimum voltage at 0x4") },
            }),
        Register(15, QStringLiteral("RSVD4"), true, true,
                 {
                     Field { QStringLiteral("RSVD"), 0, 12, 0, 4095, QStringLiteral("Reserved.") },
                 }),
    };
}

Field *findField(QList<Register> &map, const QString &registerName, const QString &fieldName)
{
    for (Register &reg : map) {
        if (reg.name != registerName)
            continue;
        for (Field &field : reg.fields) {
            if (field.name == fieldName)
                return &field;
        }
    }
    return nullptr;
}

QList<Register> revisionBMap()
{
    QList<Register> map = revisionCMap();
    // Revision B has no SENSE register at address 13.
    for (int i = 0; i < map.size(); ++i) {
        if (map.at(i).address == 13) {
            map.removeAt(i);
            break;
        }
    }
    findField(map, QStringLiteral("ION_BL"), QStringLiteral("SB"))->value = 0;
    findField(map, QStringLiteral("DEADTIME"), QStringLiteral("DLS"))->value = 6;
    findField(map, QStringLiteral("CONFIG"), QStringLiteral("BC"))->value = 0;
    *findField(map, QStringLiteral("SUP_RISE"), QStringLiteral("SENSE"))
        = Field { QStringLiteral("Rsvd"), 0, 1, 0, 0, QStringLiteral("Reserved") };
    findField(map, QStringLiteral("IC_STATUS"), QStringLiteral("FIFO_SPACE"))->max = 31;
    return map;
}
} // namespace

const QList<Register> REGISTER_MAP_REV_B = revisionBMap();
const QList<Register> REGISTER_MAP_REV_C = revisionCMap();
