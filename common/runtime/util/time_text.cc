/*
 * Converts between Time values (Unix seconds, nanoseconds and a zone offset), civil fields and RFC
 * 3339 / RFC 1123Z text. Civil conversion is day-count arithmetic over 400-year eras, applied
 * after the offset has been added to the Unix seconds. Formatting writes the text backwards into a
 * stack buffer, from the offset down to the year. Parsing runs a table of literal-plus-field steps
 * through one TimeReader. The reader fills civil fields and checks each range, checks the day
 * against month and year last, then turns the fields back into Unix seconds minus the offset.
 */
#include "common/runtime/util/time_text.h"

#include <time.h>

#include <span>

#include "common/runtime/util/ascii.h"
#include "common/runtime/util/quote.h"

namespace util {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// C++ division truncates toward zero; this rounds toward minus infinity so instants before 1970
// fall on the earlier day: floorDiv(-1, 86400) is -1, where -1 / 86400 is 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date. Counting in 400-year
// eras keeps it exact for every year, with no dependence on the C library's
// time_t range.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // January and February count as months 13 and 14 of the previous year, so a leap day is the last
  // day of its shifted year: 2024-02-29 is counted in 2023.
  year -= month <= 2;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  // The day of the shifted year, counted from March 1; (153*m+2)/5 sums the 31/30-day month
  // pattern. March 1 gives 0; February 29 (m = 11) gives 337 + 29 - 1 = 365.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  // yearOfEra is 0..399, so its leap-day count needs no care for signs. 146097 is the number of
  // days in 400 Gregorian years, and 719468 is the number of days from 0000-03-01 to 1970-01-01.
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

struct Date {
  std::int64_t year;
  int month, day;
};

// The inverse of daysFromCivil: subtracting dayOfEra/1460, adding dayOfEra/36524 and subtracting
// dayOfEra/146096 removes the leap days ending each 4-, 100- and 400-year cycle before dividing by
// 365. Day 0: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, shiftedMonth 10, giving
// 1970-01-01.
Date civilFromDays(std::int64_t days) {
  days += 719'468;
  const std::int64_t era = floorDiv(days, 146'097);
  const std::int64_t dayOfEra = days - era * 146'097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // Adds the year back for January and February, which the March-based count placed in the
  // previous year.
  return Date{yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The table is indexed by month - 1, so the month must be 1..12; Read calls this only after a
// range error for the month has already returned.
int daysIn(int month, std::int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeap(year)) return 29;
  return kDays[month - 1];
}

timespec realtimeNow() {
  timespec now{};
  // The zeroed timespec is what remains should the clock call fail.
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Writes `value` right-aligned into [begin, end) with zeros up to `width`;
// returns where the digits begin.
char* putDigits(char* end, std::uint64_t value, int width) {
  char* p = end;
  // The do-while writes at least one digit even for a value of 0. A value wider than `width` is
  // written in full: 7 with width 2 gives "07", and 12345 with width 4 gives five digits.
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    --width;
  } while (value > 0 || width > 0);
  return p;
}

}  // namespace

bool Before(const Time& a, const Time& b) {
  // unixSeconds is already UTC, so two times showing different wall clocks are ordered by instant;
  // nanos only break ties.
  return a.unixSeconds < b.unixSeconds || (a.unixSeconds == b.unixSeconds && a.nanos < b.nanos);
}

Time NowUTC() {
  timespec now = realtimeNow();
  return Time{now.tv_sec, static_cast<std::int32_t>(now.tv_nsec), 0};
}

Time NowLocal() {
  timespec now = realtimeNow();
  // kLocalZone defers the zone lookup to Offset(), which runs only when the time is converted or
  // shown.
  return Time{now.tv_sec, static_cast<std::int32_t>(now.tv_nsec), Time::kLocalZone};
}

std::int32_t Time::Offset() const {
  if (offsetSeconds != kLocalZone) return offsetSeconds;
  time_t seconds = static_cast<time_t>(unixSeconds);
  tm local{};
  // localtime_r follows the process's zone setting; when it fails, offset 0 is used and the time
  // shows as UTC.
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

CivilTime ToCivil(const Time& t) {
  // The offset is added first so that the fields are wall-clock ones. floorDiv keeps the second of
  // the day in 0..86399 for times before 1970: -1 gives day -1 and second 86399, that is
  // 1969-12-31T23:59:59.
  const std::int64_t local = t.unixSeconds + t.Offset();
  const std::int64_t days = floorDiv(local, kSecondsPerDay);
  const std::int64_t secondOfDay = local - days * kSecondsPerDay;
  const Date date = civilFromDays(days);
  return CivilTime{static_cast<int>(date.year),
                   date.month,
                   date.day,
                   static_cast<int>(secondOfDay / 3600),
                   static_cast<int>(secondOfDay / 60 % 60),
                   static_cast<int>(secondOfDay % 60),
                   t.nanos};
}

void AppendRFC3339(std::string& out, const Time& t) {
  const CivilTime c = ToCivil(t);
  // "-yyyy…-mm-ddThh:mm:ss.nnnnnnnnn+hh:mm" fits easily; built backwards on
  // the stack so the only allocation is the growth of `out`.
  char buf[64];
  char* const end = buf + sizeof buf;
  char* p = end;

  const std::int32_t offset = t.Offset();
  // Only an exact zero shows "Z"; a nonzero offset under a minute, such as 45 seconds, takes the
  // other branch and shows "+00:00".
  if (offset == 0) {
    *--p = 'Z';
  } else {
    // Whole minutes only; a sub-minute remainder is not shown.
    const std::int32_t minutes = offset / 60;
    // The sign is written separately: -9:30 gives minutes -570 and absMinutes 570, written as
    // "09:30" and then '-'.
    const std::int32_t absMinutes = minutes < 0 ? -minutes : minutes;
    p = putDigits(p, absMinutes % 60, 2);
    *--p = ':';
    p = putDigits(p, absMinutes / 60, 2);
    *--p = minutes < 0 ? '-' : '+';
  }

  if (c.nanos != 0) {
    std::uint32_t fraction = static_cast<std::uint32_t>(c.nanos);
    int digits = 9;
    // Trailing zeros are dropped: 10,000,000 ns ends as fraction 1 with 2 digits, shown ".01". The
    // loop stops because nanos != 0 guarantees a nonzero digit.
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    p = putDigits(p, fraction, digits);
    *--p = '.';
  }

  p = putDigits(p, c.second, 2);
  *--p = ':';
  p = putDigits(p, c.minute, 2);
  *--p = ':';
  p = putDigits(p, c.hour, 2);
  *--p = 'T';
  p = putDigits(p, c.day, 2);
  *--p = '-';
  p = putDigits(p, c.month, 2);
  *--p = '-';
  const std::int64_t year = c.year;
  // Zero padding to four digits gives "0001" for year 1. A negative year writes its magnitude and
  // then the minus sign in front.
  p = putDigits(p, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  if (year < 0) *--p = '-';

  // `p` is the first character written and `end` is one past the last, so this appends exactly the
  // built text.
  out.append(p, end);
}

std::string FormatRFC3339(const Time& t) {
  std::string out;
  AppendRFC3339(out, t);
  return out;
}

// ---------------------------------------------------------------------------
// Parsing: both layouts are read by one layout-driven reader, so they accept
// the same field forms and report errors the same way.

namespace {

enum class Field { WeekDay, MonthName, LongYear, ZeroMonth, ZeroDay, Hour, ZeroMinute, ZeroSecond, ColonZone, NumZone };

// A literal that must precede a field, the field, and the field as written in
// the layout (for error texts).
struct Step {
  std::string_view literal;
  Field field;
  std::string_view shown;
};

// The fraction has no step of its own, because it is read as part of ZeroSecond; ColonZone takes
// either "Z" or ±hh:mm.
constexpr Step kRFC3339Steps[] = {
    {"", Field::LongYear, "2006"},   {"-", Field::ZeroMonth, "01"},  {"-", Field::ZeroDay, "02"},
    {"T", Field::Hour, "15"},        {":", Field::ZeroMinute, "04"}, {":", Field::ZeroSecond, "05"},
    {"", Field::ColonZone, "Z07:00"},
};

// Each blank in these literals matches a run of blanks through skipLiteral; the week day is read
// but not checked against the date.
constexpr Step kRFC1123ZSteps[] = {
    {"", Field::WeekDay, "Mon"},    {", ", Field::ZeroDay, "02"},    {" ", Field::MonthName, "Jan"},
    {" ", Field::LongYear, "2006"}, {" ", Field::Hour, "15"},        {":", Field::ZeroMinute, "04"},
    {":", Field::ZeroSecond, "05"}, {" ", Field::NumZone, "-0700"},
};

struct Layout {
  std::string_view text;
  std::span<const Step> steps;
};

// The layout text appears only in error messages, through cannotParse.
constexpr Layout kRFC3339{"2006-01-02T15:04:05Z07:00", kRFC3339Steps};
constexpr Layout kRFC1123Z{"Mon, 02 Jan 2006 15:04:05 -0700", kRFC1123ZSteps};

// Order matters: takeName returns the index, and MonthName adds one to get month 1..12.
constexpr std::string_view kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isDigitAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Skips `literal`; a blank in it matches a run of blanks. Leaves `value` where
// the mismatch was found.
bool skipLiteral(std::string_view& value, std::string_view literal) {
  auto trimBlanks = [](std::string_view& s) {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  };
  while (!literal.empty()) {
    // A blank in the literal needs a blank or the end of the value. The value keeps whatever was
    // consumed, so for "Mon,06 May ..." the ',' is consumed and the error quotes "06 May ...".
    if (literal[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      trimBlanks(literal);
      trimBlanks(value);
      continue;
    }
    if (value.empty() || value[0] != literal[0]) return false;
    literal.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

// One or two digits; exactly two when `fixed`.
bool takeNumber(std::string_view& value, bool fixed, int& out) {
  if (!isDigitAt(value, 0)) return false;
  // A single digit is taken only when not fixed: Hour reads "7", while ZeroDay rejects "6 May". At
  // most two digits are read, so "123" gives 12 and leaves "3".
  if (!isDigitAt(value, 1)) {
    if (fixed) return false;
    out = value[0] - '0';
    value.remove_prefix(1);
    return true;
  }
  out = (value[0] - '0') * 10 + (value[1] - '0');
  value.remove_prefix(2);
  return true;
}

// An English abbreviation, letter case ignored.
bool takeName(std::string_view& value, std::span<const std::string_view> names, int& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (StartsWithFoldAscii(value, name)) {
      index = static_cast<int>(i);
      value.remove_prefix(name.size());
      return true;
    }
  }
  return false;
}

// A one-shot reader. Read walks the layout's steps in order, consuming value_ from the front and
// storing each field in a member, then combines the members into one Time.
class TimeReader {
 public:
  TimeReader(const Layout& layout, std::string_view text) : layout_(layout), text_(text), value_(text) {}

  exception::Result<Time> Read() {
    for (const Step& step : layout_.steps) {
      // A literal mismatch reports the literal against the rest of the value, after whatever part
      // of it did match.
      if (!skipLiteral(value_, step.literal)) return cannotParse(step.literal, value_);
      const std::string_view before = value_;
      std::string_view range;
      // A field that does not read is reported by its layout form against the text where that
      // field began: for "2024-5-06..." that is "5-06T07:08:09Z" as "01".
      if (!readField(step.field, range)) return cannotParse(step.shown, before);
      // Parsing stops at the first out-of-range field, before later fields are read: "T24:00:00Z"
      // reports the hour.
      if (!range.empty()) return failWith(": " + std::string(range) + " out of range");
    }
    if (!value_.empty()) return failWith(": extra text: " + Quote(value_));
    // The day is checked only here because RFC 1123Z gives the day before month and year:
    // 2023-02-29 fails since 2023 is not a leap year.
    if (day_ < 1 || day_ > daysIn(month_, year_)) return failWith(": day out of range");

    // The fields are wall-clock time in the parsed offset, so subtracting the offset gives UTC:
    // 09:08:09+02:00 is 7200 seconds above 07:08:09Z.
    std::int64_t seconds = daysFromCivil(year_, month_, day_) * kSecondsPerDay + hour_ * 3600 +
                           minute_ * 60 + second_;
    return Time{seconds - offset_, nanos_, offset_};
  }

 private:
  // False when the field does not read; `range` names a field that read but
  // lies outside its range.
  bool readField(Field field, std::string_view& range) {
    int ignored = 0;
    switch (field) {
      case Field::WeekDay:
        return takeName(value_, kWeekDays, ignored);  // not checked against the date
      case Field::MonthName:
        if (!takeName(value_, kMonths, month_)) return false;
        ++month_;
        return true;
      // Exactly four digits; a two-digit year such as "24" fails here.
      case Field::LongYear:
        if (!(isDigitAt(value_, 0) && isDigitAt(value_, 1) && isDigitAt(value_, 2) &&
              isDigitAt(value_, 3))) {
          return false;
        }
        year_ = (value_[0] - '0') * 1000 + (value_[1] - '0') * 100 + (value_[2] - '0') * 10 +
                (value_[3] - '0');
        value_.remove_prefix(4);
        return true;
      case Field::ZeroMonth:
        if (!takeNumber(value_, true, month_)) return false;
        // The month is stored even when it is out of range; Read returns on `range` before
        // anything uses it.
        if (month_ < 1 || month_ > 12) range = "month";
        return true;
      case Field::ZeroDay:
        return takeNumber(value_, true, day_);  // checked with month and year at the end
      case Field::Hour:
        if (!takeNumber(value_, false, hour_)) return false;
        // takeNumber yields only non-negative values, so only the upper bound needs a check.
        if (hour_ > 23) range = "hour";
        return true;
      case Field::ZeroMinute:
        if (!takeNumber(value_, true, minute_)) return false;
        if (minute_ > 59) range = "minute";
        return true;
      case Field::ZeroSecond:
        if (!takeNumber(value_, true, second_)) return false;
        // A second of 60 is reported before any fraction is read.
        if (second_ > 59) {
          range = "second";
          return true;
        }
        readFraction();
        return true;
      case Field::ColonZone:
        // Only a capital Z means UTC; a lowercase "z" goes to readZone, which fails on its length.
        if (!value_.empty() && value_[0] == 'Z') {
          value_.remove_prefix(1);
          offset_ = 0;
          return true;
        }
        return readZone(true, range);
      case Field::NumZone:
        return readZone(false, range);
    }
    return false;
  }

  // An optional fraction of the second after "." or ","; digits past the
  // ninth are dropped.
  void readFraction() {
    // A separator must be followed by a digit, otherwise nothing is consumed: with ".Z", the zone
    // field then fails on ".Z".
    if (!(value_.size() >= 2 && (value_[0] == '.' || value_[0] == ',') && isDigitAt(value_, 1))) return;
    std::size_t n = 1;
    std::int32_t nanos = 0;
    int digits = 0;
    for (; isDigitAt(value_, n); ++n) {
      // Digits past the ninth are still consumed but not added, so ".1234567899" gives 123456789
      // and is not rounded.
      if (digits == 9) continue;
      nanos = nanos * 10 + (value_[n] - '0');
      ++digits;
    }
    // Scales to nanoseconds: ".5" is read as 5 with one digit and becomes 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
    nanos_ = nanos;
    value_.remove_prefix(n);
  }

  // "±hh:mm" when `colon`, else "±hhmm". Offsets up to 24:60 are taken, as
  // some writers produce them.
  bool readZone(bool colon, std::string_view& range) {
    const std::size_t length = colon ? 6 : 5;
    // The length is checked before any index, so short text such as "+0200" for ColonZone fails
    // without reading past the end.
    if (value_.size() < length || (colon && value_[3] != ':')) return false;
    const char sign = value_[0];
    std::string_view hours = value_.substr(1, 2);
    std::string_view minutes = value_.substr(colon ? 4 : 3, 2);
    int hh = 0, mm = 0;
    // Each two-character piece must be two digits: for "+02:00" read as NumZone, the minutes piece
    // is ":0" and fails.
    if (!takeNumber(hours, true, hh) || !takeNumber(minutes, true, mm)) return false;
    if (sign != '+' && sign != '-') return false;
    // The zone is consumed before the range check; when both parts are out of range, the minute
    // message is the one kept, as it is set last.
    value_.remove_prefix(length);
    if (hh > 24) range = "time zone offset hour";
    if (mm > 60) range = "time zone offset minute";
    // "+05:30" gives (5*60+30)*60 = 19800 seconds; the sign is applied after.
    offset_ = (hh * 60 + mm) * 60;
    if (sign == '-') offset_ = -offset_;
    return true;
  }

  // Messages take the form: parsing time "text" as "layout": cannot parse "rest" as "element",
  // each part passed through Quote.
  std::unexpected<exception::Error> cannotParse(std::string_view element, std::string_view rest) const {
    return exception::Fail("parsing time " + Quote(text_) + " as " + Quote(layout_.text) +
                           ": cannot parse " + Quote(rest) + " as " + Quote(element));
  }

  // Range and extra-text errors leave out the layout and carry only the message suffix.
  std::unexpected<exception::Error> failWith(const std::string& message) const {
    return exception::Fail("parsing time " + Quote(text_) + message);
  }

  // Refers to kRFC3339 or kRFC1123Z, which live for the whole program; text_ and value_ view the
  // caller's text, which must outlive Read.
  const Layout& layout_;
  const std::string_view text_;
  std::string_view value_;
  // Defaults for fields that a layout does not set.
  int year_ = 0, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace

// A fresh reader for each call, since the parse state lives in its members.
exception::Result<Time> ParseRFC3339(std::string_view text) { return TimeReader(kRFC3339, text).Read(); }

exception::Result<Time> ParseRFC1123Z(std::string_view text) { return TimeReader(kRFC1123Z, text).Read(); }

}  // namespace util
