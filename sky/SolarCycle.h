#pragma once

struct AstroState;

// Modelled space weather for a moment without measurements: a sunspot number and a 10.7 cm flux
// that follow the eleven-year solar cycle through the historical cycle minima, and fixed quiet
// values for the rest of the weather half. Static functions over constant tables, no state.
class SolarCycle
{
public:
    // Decimal years of the solar-cycle minima, ascending. Before the first and after the last the
    // cycle is taken as exactly 11 years long.
    static constexpr double minima[25] { 1755.2, 1766.5, 1775.5, 1784.7, 1798.3, 1810.6, 1823.3, 1833.9, 1843.5,
                                         1856.0, 1867.2, 1878.9, 1890.2, 1902.0, 1913.6, 1923.6, 1933.8, 1944.2,
                                         1954.3, 1964.9, 1976.5, 1986.8, 1996.4, 2008.9, 2019.9 };

    // [any thread] Reads skyTimeUtcMs; writes isLiveWeather (false), sunspotNumber, f107 and the
    // quiet values of the other live members and weatherCode. Everything else stays as it was.
    static void applyModel (AstroState& state) noexcept;

    // [any thread] Start and end (decimal years) of the cycle that holds the decimal year.
    static void cycleAround (double year, double& start, double& end) noexcept;
};
