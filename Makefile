# Quillgate: thin wrapper over CMake.
#   make run    install what is missing, build, start the desktop program
#   make test   install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages the build, the program and the tests need.
DEPS = g++ cmake make pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev \
       zlib1g-dev libdeflate-dev libcurl4-openssl-dev libcrypt-dev libbenchmark-dev \
       clang libclang-rt-14-dev apache2-utils python3 python3-pyftpdlib python3-openssl dropbear-bin \
       zip unzip p7zip-full xvfb xauth fonts-dejavu-core poppler-utils

.PHONY: all deps build run test bench fuzz clean install

all: build

deps:
	@missing=$$(for p in $(DEPS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	@if [ -x $(BUILD)/bin/quillgate ]; then $(BUILD)/bin/quillgate; else $(BUILD)/bin/quillgate-cli --help; fi

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	@sh bench/run.sh $(BUILD)

install: build
	cmake --install $(BUILD)
	-command -v update-mime-database >/dev/null && update-mime-database $(PREFIX)/share/mime
	-command -v update-desktop-database >/dev/null && update-desktop-database $(PREFIX)/share/applications

clean:
	rm -rf $(BUILD)
