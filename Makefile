# Short commands for the usual work. Each installs the Debian packages it
# needs when they are missing (as root; otherwise it prints the apt-get line).

BUILD_PACKAGES := cmake make g++ libdeflate-dev libgtest-dev
DEMO_DIR := build-release/demo

.PHONY: all deps build test demo clean

all: build

deps:
	@scripts/install-packages $(BUILD_PACKAGES)

build: deps
	cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default

demo: deps
	cmake --preset release
	cmake --build --preset release
	@mkdir -p $(DEMO_DIR)
	build-release/tools/xbgen/xbgen --files 64 --size 1G --payload 4M --interleave 8 --shuffle --seed 7 -o $(DEMO_DIR)/sample.xb
	@rm -rf $(DEMO_DIR)/restore
	build-release/tools/tarnwick/tarnwick -file $(DEMO_DIR)/sample.xb -dir $(DEMO_DIR)/restore

clean:
	rm -rf build build-release
