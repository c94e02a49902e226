"""The executable checker itself: it must flag what would stop the program on an older system."""

import importlib.util
from pathlib import Path

import pytest

_spec = importlib.util.spec_from_file_location("check_executable", Path(__file__).with_name("check-executable.py"))
check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check)

UND = "0000000000000000      DF *UND*\t0000000000000000 "


@pytest.mark.parametrize("line, flagged", [
    (UND + "(GLIBC_2.34) __libc_start_main", False),
    (UND + "(GLIBC_2.35) memfd_create", True),
    # Versions compare as numbers: 2.4 is older than 2.34, 2.100 newer.
    (UND + "(GLIBC_2.4)  __stack_chk_fail", False),
    (UND + "(GLIBC_2.100) future", True),
    (UND + "(GLIBCXX_3.4.29) _ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE4swapERS4_", False),
    (UND + "(GLIBCXX_3.4.30) _ZSt21__glibcxx_assert_failPKciS0_S0_", True),
    (UND + "(CXXABI_1.3.14) __cxa_call_terminate", True),
    (UND + "(GCC_3.0)    _Unwind_Resume", False),
    (UND + " Base        gtk_init", False),
    ("0000000000404040 g    DO .bss\t0000000000000008  GLIBC_2.2.5 stdout", False),
], ids=lambda value: value if isinstance(value, bool) else value.split()[-1][:30])
def test_floor(line, flagged):
    problems = check.symbols_above_floor(check.versioned_symbols(line))
    assert bool(problems) == flagged, problems


@pytest.mark.parametrize("library, flagged", [
    ("libgtk-3.so.0", False),
    ("libstdc++.so.6", False),
    ("libjpeg.so.62", True),
    ("libjpeg.so.8", True),
    ("libnotify.so.4", True),
])
def test_needed(library, flagged):
    output = f" 0x0000000000000001 (NEEDED)             Shared library: [{library}]\n"
    assert check.needed_libraries(output) == [library]
    assert bool(check.libraries_not_allowed([library])) == flagged
