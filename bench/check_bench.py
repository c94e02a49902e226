#!/usr/bin/python3
"""How long qvzmenu-check takes on a large menu.

Builds a menu of PAGES pages (each linking the next pages, a document, a
program, a picture and a web address) in a temporary folder, runs the checker
on it RUNS times and prints the median and the slowest wall-clock time.

    bench/check_bench.py [build/qvzmenu-check] [--pages 1000] [--runs 9]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def build_menu(folder, pages):
    with open(os.path.join(folder, "autorun.inf"), "w") as settings:
        settings.write("[form]\nCaption=Big menu\nscin=DeepBlue\n")
    os.makedirs(os.path.join(folder, "docs"))
    for name in ("docs/manual.pdf", "logo.png"):
        open(os.path.join(folder, name), "wb").close()
    # A menu made for a medium carries the script that starts it there.
    open(os.path.join(folder, "autorun.sh"), "w").close()
    with open(os.path.join(folder, "setup.sh"), "w") as program:
        program.write("#!/bin/sh\n")
    os.chmod(os.path.join(folder, "setup.sh"), 0o755)
    names = ["qvz.htm"] + [f"page{i}.htm" for i in range(1, pages)]
    for index, name in enumerate(names):
        links = "".join(f'<li><a href="{names[(index + step) % pages]}">next {step}</a></li>\n'
                        for step in (1, 2, 7))
        with open(os.path.join(folder, name), "w") as page:
            page.write(f"<!DOCTYPE html>\n<html><head><title>{name}</title></head><body>\n"
                       f'<img src="logo.png"><ul>\n{links}'
                       '<li><a href="docs/manual.pdf">Manual</a></li>\n'
                       '<li><a href="setup.sh">Install</a></li>\n'
                       '<li><a href="https://www.example.org/">Web</a></li>\n'
                       "</ul></body></html>\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/qvzmenu-check")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=9)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        build_menu(folder, arguments.pages)
        times = []
        for _ in range(arguments.runs):
            started = time.perf_counter()
            result = subprocess.run([arguments.binary, folder], stdout=subprocess.PIPE, check=False)
            times.append(time.perf_counter() - started)
            if result.returncode != 0:
                raise SystemExit(f"the checker reported problems (exit {result.returncode}):\n"
                                 + result.stdout.decode()[-2000:])
        print(f"{arguments.pages} pages: median {statistics.median(times) * 1000:.0f} ms, "
              f"slowest {max(times) * 1000:.0f} ms over {arguments.runs} runs")


if __name__ == "__main__":
    main()
