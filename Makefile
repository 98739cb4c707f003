# Quillgate: thin wrapper over CMake.
#   make run      install what the program needs, build it, start the desktop program
#   make test     install everything, build the programs and the tests, run every test
#   make deb      build the Debian package quillgate_<version>_<arch>.deb in $(BUILD)/package
#   make install  PREFIX=/usr DESTDIR=/tmp/stage stages an install for a packager
BUILD ?= build
JOBS  ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages the build and the program need (qt6-tools-dev carries the CMake side of
# lupdate/lrelease from qt6-l10n-tools; qt6-translations-l10n has Qt's own translations).
RUN_DEPS = g++ cmake make pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev \
           zlib1g-dev libdeflate-dev libcurl4-openssl-dev libssl-dev libcrypt-dev fonts-dejavu-core \
           qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libaprutil1-dev libapr1-dev
# Debian packages only the tests, benchmarks, fuzzing and packaging need: peers (htpasswd,
# zip, pdftotext), servers (FTP, SSH, web), a virtual X server, and the package and document checkers.
TEST_DEPS = libbenchmark-dev clang libclang-rt-14-dev apache2-utils python3 python3-pyftpdlib \
            python3-openssl python3-cryptography dropbear-bin zip unzip p7zip-full xvfb xauth x11-utils poppler-utils \
            dpkg-dev appstream desktop-file-utils man-db \
            vsftpd openssh-server openssh-sftp-server openssh-client apache2-bin openssl libpam-modules \
            nginx-light lighttpd caddy haproxy python3-yaml lintian
DEPS = $(RUN_DEPS) $(TEST_DEPS)

# apt-get needs root; anyone else goes through sudo.
SUDO = $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps deps-run build build-program run test bench fuzz clean install uninstall deb

all: build

# $(call install-missing,packages): apt-get install only those not installed yet. The servers
# among them (vsftpd, sshd) are for the tests, which start their own copies on 127.0.0.1: a
# policy-rc.d that exits 101 keeps apt from starting them as system services meanwhile.
define install-missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  made=; if [ ! -e /usr/sbin/policy-rc.d ]; then \
	    printf '#!/bin/sh\nexit 101\n' | $(SUDO) tee /usr/sbin/policy-rc.d >/dev/null && $(SUDO) chmod 755 /usr/sbin/policy-rc.d && made=1; fi; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  rc=$$?; if [ -n "$$made" ]; then $(SUDO) rm -f /usr/sbin/policy-rc.d; fi; exit $$rc; \
	fi
endef

deps:
	$(call install-missing,$(DEPS))

deps-run:
	$(call install-missing,$(RUN_DEPS))

# Google Benchmark is test-only, so a first configure for the program alone (run, install,
# deb) leaves the benchmarks out; `make build` and everything after it switch them on. No test
# runs a benchmark, so `make test` builds them only when they are switched on already.
FULL_GOALS = all build bench
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	      $(if $(filter $(FULL_GOALS),$(or $(MAKECMDGOALS),all)),,-DQG_BUILD_BENCH=OFF)

build: $(BUILD)/CMakeCache.txt
	@if grep -q '^QG_BUILD_BENCH:BOOL=OFF' $(BUILD)/CMakeCache.txt; then cmake -S . -B $(BUILD) -DQG_BUILD_BENCH=ON; fi
	cmake --build $(BUILD) -j $(JOBS)

# The programs and what gets installed with them, without the tests and benchmarks.
build-program: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quillgate quillgate-cli man_pages package_docs

# Under sudo the program runs as the user who called sudo, with that user's settings.
run: deps-run build-program
	@sh scripts/start-as-user.sh $(BUILD)/bin/quillgate

test: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	@sh bench/run.sh $(BUILD)

# The prefix is given at install time, so a cached CMAKE_INSTALL_PREFIX cannot win over it.
# The desktop and MIME caches are refreshed only on a live install: a staged one (DESTDIR)
# is refreshed by the package manager on the target system.
install: build-program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ]; then \
	  if command -v update-mime-database >/dev/null; then update-mime-database $(PREFIX)/share/mime; fi; \
	  if command -v update-desktop-database >/dev/null; then update-desktop-database $(PREFIX)/share/applications; fi; \
	fi

# Removes what the last `make install` put in place (its list, without DESTDIR, is in
# $(BUILD)/install_manifest.txt), and the program's own share/quillgate folder.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -f
	@grep -o '^.*/share/quillgate/' $(BUILD)/install_manifest.txt | sort -u | sed 's|^|$(DESTDIR)|' | \
	  while read -r d; do if [ -d "$$d" ]; then find "$$d" -depth -type d -empty -delete; fi; done
	@if [ -z "$(DESTDIR)" ]; then \
	  if command -v update-mime-database >/dev/null; then update-mime-database $(PREFIX)/share/mime; fi; \
	  if command -v update-desktop-database >/dev/null; then update-desktop-database $(PREFIX)/share/applications; fi; \
	fi

deb: deps-run build-program
	$(call install-missing,dpkg-dev)
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

clean:
	rm -rf $(BUILD)
