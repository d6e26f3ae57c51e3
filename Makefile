# make play: install what is missing, build a Release build and start the game
#            (a window when there is a display, else a headless autoplay match).
# make test: install what is missing, build and run the whole suite.
# make package: install what is missing, build and make the Debian package in $(BUILD)/.
# make web: the browser build's static site in build-web/site/; make play-web serves it.
# make levels: build, then play all 30 levels headless on autopilot, one line a level.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test levels build deps clean package web play-web

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

play: build
	@./scripts/play.sh $(BUILD)/app/tanqueta

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

package: build
	cmake --build $(BUILD) --target package

web:
	@./scripts/web/build.sh $(BUILD) build-web $(JOBS)

play-web: web
	@./scripts/web/serve.py build-web/site

levels: build
	./tools/play_levels.sh --bin $(BUILD)/app/tanqueta --jobs $(JOBS)

clean:
	rm -rf $(BUILD) build-web
