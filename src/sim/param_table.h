/*
 * Declares the rows from which ParameterDatabase builds its live entries, and the names by which
 * code picks single ids out of them. Rows hold limits and defaults as doubles whatever their type;
 * the database converts them into 32-bit raw words when it is constructed and then works on its
 * own copies, so limits changed at run time leave these rows alone. Parameters and value numbers
 * are separate spaces, each with its own row type and its own namespace of constants.
 */
#pragma once
// What the simulated controller knows about each of its numbered values: the
// parameters (32-bit ids, Inst from 1) and the value numbers (16-bit, for the
// value commands). One row per id gives the type, the limits, the default and
// whether a write is allowed; the instances of a parameter follow from the
// instance count held in bits 16 to 23 of its id.

#include <cstdint>
#include <span>

namespace qrm::sim {

// Float and Int share one 32-bit raw word in the database, holding either the bits of a float or a
// signed integer, so the type decides how that word is read. Text has no raw word and goes into a
// separate store of byte strings. Only value numbers have such a store; a parameter row marked
// Text would be converted like an Int.
enum class ValueType : std::uint8_t { Float = 0, Int = 1, Text = 2 };

// ParameterDatabase::check() refuses ReadOnly alone; a Command write passes the same limit check
// as ReadWrite and is stored the same way. The set_ methods of the database ignore the access,
// which is how a read-only entry gets a new value.
enum class Access : std::uint8_t {
  ReadWrite,
  ReadOnly,  // computed by the device; a write gets the read-only error
  Command,   // a write starts an action; reads give the last value written
};

// Keep the member order: ParameterDatabase fills a row by position, and since min, max and def are
// all doubles, swapping them would still compile. Both limits are themselves allowed values. A
// double holds every 32-bit integer exactly, so Int limits lose nothing here, but they must fit a
// signed 32-bit integer.
struct ParamSpec {
  std::uint32_t id;
  ValueType type;
  double min;
  double max;
  double def;
  Access access;
};

// A 16-bit number has no bits to spare for an instance count, so the row carries it. For a Text
// row only the number and the instance count reach the database.
struct ValueSpec {
  std::uint16_t number;
  // Instances run from 1 to this count. With 0 no entry is made, and the number is then reported
  // as an unknown id.
  std::uint8_t instances;
  ValueType type;
  double min;
  double max;
  double def;
  Access access;
};

// The database stores entries by id and instance, so if two rows had the same id the later one
// would replace the earlier.
std::span<const ParamSpec> parameter_specs();
std::span<const ValueSpec> value_specs();

// The result can be null and has to be tested, as the database constructor does for its extra ids.
const ParamSpec* find_parameter_spec(std::uint32_t id);
const ValueSpec* find_value_spec(std::uint16_t number);

// For 0x01040027 the shift gives 0x0104 and the mask leaves 4; for 0x00020014 the result is 2. The
// mask drops the top byte, which belongs to the id but not to the count. Zero in these bits means
// that the table loop creates no instance.
inline constexpr unsigned instance_count(std::uint32_t id) { return (id >> 16) & 0xFFu; }

// Ids and value numbers the simulator's own logic refers to.
namespace pid {
// An id that has no entry in the database fails quietly in the simulator's own accessors: the
// setters do nothing and the getters return 0. A mistyped constant therefore shows up as a value
// that never changes.
inline constexpr std::uint32_t kDeviceAddress = 0x00010012;
inline constexpr std::uint32_t kAutoResetTime = 0x000100A3;
inline constexpr std::uint32_t kTecMode = 0x00020000;
inline constexpr std::uint32_t kTecEnable = 0x00020002;
inline constexpr std::uint32_t kSetCurrent = 0x00020004;
inline constexpr std::uint32_t kSetVoltage = 0x00020006;
inline constexpr std::uint32_t kLimitCurrent = 0x00020008;
inline constexpr std::uint32_t kLimitVoltage = 0x0002000A;
inline constexpr std::uint32_t kErrorLimitCurrent = 0x0002000C;
inline constexpr std::uint32_t kErrorLimitVoltage = 0x0002000E;
inline constexpr std::uint32_t kTargetTemp = 0x00020014;
inline constexpr std::uint32_t kProximityWidth = 0x00020016;
inline constexpr std::uint32_t kCoarseRamp = 0x0002001A;
inline constexpr std::uint32_t kKp = 0x0002001C;
inline constexpr std::uint32_t kTi = 0x0002001E;
inline constexpr std::uint32_t kTd = 0x00020020;
inline constexpr std::uint32_t kModelization = 0x00020022;
inline constexpr std::uint32_t kPeltierImax = 0x00020024;
inline constexpr std::uint32_t kPeltierDtMax = 0x0002002A;
inline constexpr std::uint32_t kPeltierPolarity = 0x0002002C;
inline constexpr std::uint32_t kResistorResistance = 0x0002002E;
inline constexpr std::uint32_t kResistorImax = 0x00020030;
inline constexpr std::uint32_t kObjOffset = 0x00020032;
inline constexpr std::uint32_t kObjGain = 0x00020034;
inline constexpr std::uint32_t kObjUnder = 0x00020036;
inline constexpr std::uint32_t kObjOver = 0x00020038;
inline constexpr std::uint32_t kObjMaxRamp = 0x0002003A;
inline constexpr std::uint32_t kObjNtcT1 = 0x0002003C;
inline constexpr std::uint32_t kObjNtcR1 = 0x0002003E;
inline constexpr std::uint32_t kObjNtcT2 = 0x00020040;
inline constexpr std::uint32_t kObjNtcR2 = 0x00020042;
inline constexpr std::uint32_t kObjNtcT3 = 0x00020044;
inline constexpr std::uint32_t kObjNtcR3 = 0x00020046;
inline constexpr std::uint32_t kSinkOffset = 0x00020048;
inline constexpr std::uint32_t kSinkGain = 0x0002004A;
inline constexpr std::uint32_t kSinkUnder = 0x0002004C;
inline constexpr std::uint32_t kSinkOver = 0x0002004E;
inline constexpr std::uint32_t kSinkNtcT1 = 0x00020052;
inline constexpr std::uint32_t kSinkNtcR1 = 0x00020054;
inline constexpr std::uint32_t kSinkNtcT2 = 0x00020056;
inline constexpr std::uint32_t kSinkNtcR2 = 0x00020058;
inline constexpr std::uint32_t kSinkNtcT3 = 0x0002005A;
inline constexpr std::uint32_t kSinkNtcR3 = 0x0002005C;
inline constexpr std::uint32_t kSinkMode = 0x0002005E;
inline constexpr std::uint32_t kSinkFixedTemp = 0x00020060;
inline constexpr std::uint32_t kPgaGain = 0x00020062;
// The table's upper limit and default for this id are replaced in apply_identity() according to
// the converter, for instances 1 and 2. The same happens to kCurrentSource2Out.
inline constexpr std::uint32_t kCurrentSource = 0x00020064;
inline constexpr std::uint32_t kSensorType = 0x00020066;
inline constexpr std::uint32_t kStabilityTemp = 0x00020074;
inline constexpr std::uint32_t kStabilityTime = 0x00020076;
inline constexpr std::uint32_t kFanEnable = 0x00020087;
inline constexpr std::uint32_t kFanTarget = 0x0002008B;
inline constexpr std::uint32_t kFanKp = 0x0002008D;
inline constexpr std::uint32_t kFanSpeedMin = 0x00020093;
inline constexpr std::uint32_t kFanSpeedMax = 0x00020095;
inline constexpr std::uint32_t kStabilityMaxTime = 0x000200A1;
inline constexpr std::uint32_t kDPartDamping = 0x000200AC;
inline constexpr std::uint32_t kControlSpeed = 0x000200BC;
inline constexpr std::uint32_t kCoolHeatLow = 0x000200C7;
inline constexpr std::uint32_t kCoolHeatHigh = 0x000200C9;
inline constexpr std::uint32_t kCurrentSource2Out = 0x000200D9;
inline constexpr std::uint32_t kObjSeriesResistor = 0x02020011;
// The low three bytes equal those of kDebugU1A (0x0102000B); only the top byte differs. Lookups
// must therefore use the whole 32-bit id.
inline constexpr std::uint32_t kSinkSeriesResistor = 0x0202000B;
inline constexpr std::uint32_t kSinkVps = 0x02020017;

inline constexpr std::uint32_t kBasePlateTemp = 0x0101001B;
inline constexpr std::uint32_t kInputVoltage = 0x0101001C;
inline constexpr std::uint32_t kMediumSupply = 0x0101001D;
inline constexpr std::uint32_t kSupply3V3 = 0x0101001E;
inline constexpr std::uint32_t kErrorNumber = 0x01010020;
inline constexpr std::uint32_t kFirmwareVersion = 0x01010023;
inline constexpr std::uint32_t kBuildNumber = 0x01010024;
inline constexpr std::uint32_t kErrorInstance = 0x01010025;
inline constexpr std::uint32_t kErrorParameter = 0x01010026;
inline constexpr std::uint32_t kSystickMax = 0x01010031;
inline constexpr std::uint32_t kSystickAvg = 0x01010032;
// Also listed in kExtraIds of the database, together with kStabilityState.
inline constexpr std::uint32_t kFlashStatus = 0x010100A6;
inline constexpr std::uint32_t kOutputCurrentSum = 0x010100A9;
inline constexpr std::uint32_t kInputStates = 0x010100AE;
inline constexpr std::uint32_t kDevTempCurrentLimit = 0x010100C8;
inline constexpr std::uint32_t kDevTempTempLimit = 0x010100C9;
inline constexpr std::uint32_t kSinkFilterReset = 0x010100E2;
inline constexpr std::uint32_t kDebugU1A = 0x0102000B;
inline constexpr std::uint32_t kDebugI1A = 0x0102000D;
inline constexpr std::uint32_t kDebugU1B = 0x0102000F;
inline constexpr std::uint32_t kDebugI1B = 0x01020011;
inline constexpr std::uint32_t kDebugRelPwm = 0x01020013;
inline constexpr std::uint32_t kActualCurrent = 0x01020017;
inline constexpr std::uint32_t kActualVoltage = 0x01020019;
inline constexpr std::uint32_t kObjAdc = 0x01020021;
inline constexpr std::uint32_t kControlVariable = 0x0102002B;
inline constexpr std::uint32_t kModelCurrent = 0x0102002D;
inline constexpr std::uint32_t kRampNominal = 0x0102002F;
inline constexpr std::uint32_t kSymmetryCorrection = 0x01020033;
inline constexpr std::uint32_t kPidLowerLimit = 0x0102003E;
inline constexpr std::uint32_t kPidUpperLimit = 0x01020040;
inline constexpr std::uint32_t kSinkResistance = 0x01020042;
inline constexpr std::uint32_t kObjResistance = 0x01020044;
inline constexpr std::uint32_t kObjMinR = 0x01020046;
inline constexpr std::uint32_t kObjMaxR = 0x01020048;
inline constexpr std::uint32_t kObjMinT = 0x0102004A;
inline constexpr std::uint32_t kObjMaxT = 0x0102004C;
inline constexpr std::uint32_t kSinkMinR = 0x0102004E;
inline constexpr std::uint32_t kSinkMaxR = 0x01020050;
inline constexpr std::uint32_t kSinkMinT = 0x01020052;
inline constexpr std::uint32_t kSinkMaxT = 0x01020054;
inline constexpr std::uint32_t kObjTemperature = 0x01020058;
inline constexpr std::uint32_t kSinkTemperature = 0x0102005A;
inline constexpr std::uint32_t kStabilityState = 0x01020084;
inline constexpr std::uint32_t kTargetObjectTemp = 0x010200A2;
inline constexpr std::uint32_t kFanCoolPower = 0x010200AF;
inline constexpr std::uint32_t kFanSpeed = 0x010200B3;
inline constexpr std::uint32_t kSinkMeasTemp = 0x010200C4;
inline constexpr std::uint32_t kObjMeasTemp = 0x010200C6;
inline constexpr std::uint32_t kTimeBase = 0x010200CE;
inline constexpr std::uint32_t kObjVoltage = 0x010200D4;
inline constexpr std::uint32_t kObjMinU = 0x010200D6;
inline constexpr std::uint32_t kObjMaxU = 0x010200D8;
inline constexpr std::uint32_t kSelfTestState = 0x010200DA;
inline constexpr std::uint32_t kSelfTestAvdd = 0x010200DC;
inline constexpr std::uint32_t kSelfTestIrs = 0x010200DE;
inline constexpr std::uint32_t kSelfTestVref = 0x010200E0;
inline constexpr std::uint32_t kDebugAbsPwmA = 0x010200E4;
inline constexpr std::uint32_t kDebugAbsPwmB = 0x010200E6;
// The third and fourth hex digits are 04, so this id announces four instances, where its
// neighbours above announce two.
inline constexpr std::uint32_t kSinkAdc = 0x01040027;

// These three are filled from the HardwareIdentity when the database is built, so the defaults in
// their rows do not survive construction.
inline constexpr std::uint32_t kHardwareVersion = 0x02010000;
inline constexpr std::uint32_t kSerialNumber = 0x02010001;
inline constexpr std::uint32_t kDeviceType = 0x02010002;
}  // namespace pid

namespace vnum {
// The device type and hardware version exist here and under pid. The database keeps two
// independent entries for each, and apply_identity() has to write both to keep them equal.
inline constexpr std::uint16_t kDeviceType = 100;
inline constexpr std::uint16_t kHardwareVersion = 101;
inline constexpr std::uint16_t kDefaultText = 6024;
inline constexpr std::uint16_t kAlternativeText = 6025;
inline constexpr std::uint16_t kStartupText = 6026;
inline constexpr std::uint16_t kSelfTestTrigger = 6051;
// Numbers from here on exceed 32767, so a value number must stay unsigned wherever it is stored in
// 16 bits.
inline constexpr std::uint16_t kTuneStart = 51000;
inline constexpr std::uint16_t kTuneCancel = 51001;
inline constexpr std::uint16_t kTuneModelSpeed = 51002;
inline constexpr std::uint16_t kTune2a = 51010;
inline constexpr std::uint16_t kTune2d = 51011;
inline constexpr std::uint16_t kTuneKu = 51012;
inline constexpr std::uint16_t kTuneTu = 51013;
inline constexpr std::uint16_t kTuneKp = 51014;
inline constexpr std::uint16_t kTuneTi = 51015;
inline constexpr std::uint16_t kTuneTd = 51016;
inline constexpr std::uint16_t kTuneRamp = 51017;
inline constexpr std::uint16_t kTuneProximity = 51018;
inline constexpr std::uint16_t kTuneStatus = 51020;
inline constexpr std::uint16_t kTuneProgress = 51021;
inline constexpr std::uint16_t kTuneSlowKp = 51022;
inline constexpr std::uint16_t kTuneSlowTi = 51023;
inline constexpr std::uint16_t kTuneDamping = 51024;
inline constexpr std::uint16_t kLutStart = 52000;
inline constexpr std::uint16_t kLutCancel = 52001;
inline constexpr std::uint16_t kLutStatus = 52002;
inline constexpr std::uint16_t kLutIndex = 52003;
inline constexpr std::uint16_t kLutExecutionsDone = 52004;
inline constexpr std::uint16_t kLutTableId = 52010;
inline constexpr std::uint16_t kLutSubTables = 52011;
inline constexpr std::uint16_t kLutRepetitions = 52012;
// Shares its name with pid::kInputStates but is a separate entry; setting one through the database
// does not update the other.
inline constexpr std::uint16_t kInputStates = 52103;
inline constexpr std::uint16_t kRecordMode = 52309;
inline constexpr std::uint16_t kRecorder = 52310;
}  // namespace vnum

}  // namespace qrm::sim
