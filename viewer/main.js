// The page `kin view` writes: shows the embedded animation's skeleton with
// three.js and plays it.
//
// The animation is the JSON in <script id="kin-animation"> (see
// viewer/page_writer.h); a page of several animations (clips) has one such
// element for each, lists them in a chooser, and shows the one its address
// names with #clip=NAME (the clip's name, or its index from 0 when the
// name is empty or not the only one of its kind; the first without it).
// Choosing another clip opens the page anew at it. Opened with #frame=N
// (or #clip=NAME&frame=N) the page shows frame N paused and writes
// {"frame": N, "joints": [[x, y, z], ...], "axes": [[9 numbers], ...]}
// (model-space joint positions in file order, and the model-space
// directions of each bone's x, y and z axes; [null, null, null] and null
// for a joint whose position is not finite) into
// <pre id="kin-probe">, and the camera that drew it into
// <pre id="kin-probe-view">: {"matrix": [16 numbers, column-major, from
// model space to clip space], "canvas": {"left", "top", "width",
// "height"}} in CSS pixels. The probe is written again after the up axis
// changes. <html data-state> is "loading" until every frame is read and
// "ready" after; #kin-probe-load then holds {"firstDraw": ms, "ready": ms}
// (performance.now() when frame 0 was first drawn and when the last frame
// was read).
//
// A long animation is read a piece at a time while the browser reads the
// page, and its first frame drawn as soon as it is there; "reading frames:
// N%" shows until every frame is read, and the page plays (its Play
// button is enabled) only then.
//
// Each bone's axes are drawn at its joint (x red, y green, z blue), so that
// a bone that only turns is seen to move; a switch hides them, and the
// choice is kept like the theme.
import {
  AmbientLight,
  Box3,
  BufferAttribute,
  BufferGeometry,
  Color,
  CylinderGeometry,
  DirectionalLight,
  DynamicDrawUsage,
  GridHelper,
  Group,
  InstancedMesh,
  LineBasicMaterial,
  LineSegments,
  Matrix4,
  Mesh,
  MeshLambertMaterial,
  PerspectiveCamera,
  Quaternion,
  Scene,
  SphereGeometry,
  Vector3,
  WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

import { MotionBounds, Poser, RecordDecoder, boneAxes } from './pose.js';

const $ = (id) => document.getElementById(id);

// The animation, set by begin() from the data element.
let animation = null;
let frameCount = 0;
let boneCount = 0;
let decoder = null; // its records, read a piece at a time
let poser = null;
let bounds = null; // the box around the frames read so far
let readAtOnce = false; // a short animation, read whole at the start
let positions = null; // the joints of the frame shown
let turns = null; // the bones' model-space rotations of the frame shown
let clips = null; // [{name, frameCount, fps}] of the page, from the first element
let clipIndex = 0; // the clip shown
let clipElement = null; // its data element
let recordsStart = 0; // where its records start in the element's text
let view = null; // the 3D view, once WebGL is up

// ---- What is shown, and the playback state ----

const state = {
  frame: 0,
  playhead: 0, // in frames, fractional while playing
  playing: false,
  playWhenReady: true, // unless paused before every frame is read
  speed: 1,
  loop: true,
  probe: null, // the frame to report once it has been drawn
  probing: false, // a #frame=N asked for probes
  waitingFor: null, // a frame asked for before it was read
  firstDraw: null,
  ready: null,
};

function rateText() {
  return `${Number(animation.fps.toFixed(3))} fps`;
}

// ---- The info panel ----

function hex(word) {
  return '0x' + word.toString(16).padStart(8, '0');
}

function fillPanel() {
  document.title = `${animation.name || animation.source} — kin view`;
  $('info-name').textContent = animation.name === '' ? '(no name)' : animation.name;
  $('info-source').textContent = animation.source;
  const seconds = frameCount / animation.fps;
  $('info-frames').textContent = `${frameCount} (${seconds.toFixed(2)} s)`;
  $('info-rate').textContent =
    animation.fpsNote ? `${rateText()}: ${animation.fpsNote}` : rateText();
  const rate = $('rate');
  rate.textContent = animation.fpsNote ? `${rateText()} (assumed)` : rateText();
  rate.title = animation.fpsNote || 'The rate the page plays the frames at';
  $('info-bones').textContent = String(boneCount);
  $('info-events').textContent = String(animation.events.length);
  $('info-value-a').textContent = `${hex(animation.valueA)} (${animation.valueA})`;
  $('info-value-b').textContent = `${hex(animation.valueB)} (${animation.valueB})`;
  const list = $('event-list');
  for (const event of animation.events) {
    const item = document.createElement('li');
    const inRange = event.frame >= 0 && event.frame < frameCount;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${event.frame}: ${event.name || '(no name)'} = ${event.value}`;
    button.disabled = !inRange;
    button.title = inRange ? 'Show this frame' : 'Outside the frames';
    button.addEventListener('click', () => showFrame(event.frame, true));
    item.appendChild(button);
    list.appendChild(item);
  }
}

// ---- The timeline: slider, event marks, buttons ----

const slider = $('frame-slider');
const playButton = $('play');

function setupTimeline() {
  slider.max = String(Math.max(frameCount - 1, 0));
  slider.disabled = frameCount < 2;
  slider.addEventListener('input', () => showFrame(Number(slider.value), true));
  playButton.addEventListener('click', () => togglePlaying());
  $('speed').addEventListener('change', (e) => {
    state.speed = Number(e.target.value);
  });
  $('loop').addEventListener('change', (e) => {
    state.loop = e.target.checked;
  });
  $('up').addEventListener('change', (e) => {
    if (!view) return;
    view.setUp(e.target.value, true);
    keepUp(e.target.value);
    if (state.probing) {
      $('kin-probe').textContent = '';
      $('kin-probe-view').textContent = '';
      state.probe = state.frame;
    }
  });
  const marks = $('event-marks');
  for (const event of animation.events) {
    if (event.frame < 0 || event.frame >= frameCount) continue;
    const mark = document.createElement('button');
    mark.type = 'button';
    mark.className = 'event-mark';
    const at = frameCount > 1 ? event.frame / (frameCount - 1) : 0;
    mark.style.setProperty('--at', String(at));
    mark.title = `frame ${event.frame}: ${event.name} (value ${event.value})`;
    const label = document.createElement('span');
    label.textContent = event.name;
    mark.appendChild(label);
    mark.addEventListener('click', () => showFrame(event.frame, true));
    marks.appendChild(mark);
  }
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) {
      return;
    }
    if (e.key === ' ') {
      togglePlaying();
    } else if (e.key === 'ArrowRight') {
      showFrame(state.frame + 1, true);
    } else if (e.key === 'ArrowLeft') {
      showFrame(state.frame - 1, true);
    } else {
      return;
    }
    e.preventDefault();
  });
}

// Play or pause; before every frame is read, whether to play once they are.
function togglePlaying() {
  if (state.ready === null) {
    state.playWhenReady = !state.playWhenReady;
    showPlayButton(state.playWhenReady);
    return;
  }
  setPlaying(!state.playing);
}

// Before every frame is read the button says so and cannot be pressed.
function showPlayButton(playing) {
  const loading = state.ready === null;
  playButton.disabled = loading;
  playButton.textContent = loading ? 'Loading' : playing ? 'Pause' : 'Play';
  playButton.setAttribute('aria-pressed', String(!loading && playing));
}

function setPlaying(playing) {
  if (state.ready === null) {
    state.playWhenReady = playing && frameCount > 1;
    showPlayButton(state.playWhenReady);
    return;
  }
  state.playing = playing && frameCount > 1;
  if (state.playing && !state.loop && state.frame >= frameCount - 1) {
    state.playhead = 0;
  }
  showPlayButton(state.playing);
}

// Shows `frame` (clamped to the frames), or, when it is not read yet,
// shows it once it is.
function showFrame(frame, pause) {
  const clamped = Math.min(Math.max(Math.trunc(frame) || 0, 0), frameCount - 1);
  if (pause) setPlaying(false);
  if (clamped >= decoder.frames) {
    state.waitingFor = clamped;
    slider.value = String(clamped);
    return false;
  }
  state.waitingFor = null;
  state.playhead = clamped;
  setFrame(clamped);
  return true;
}

function frameLabel(frame) {
  return `frame ${frame} of 0\u2013${frameCount - 1}`;
}

function setFrame(frame) {
  state.frame = frame;
  slider.value = String(frame);
  $('frame-label').textContent = frameLabel(frame);
  poser.positions(frame, positions, turns);
  if (view) view.pose(positions, turns);
}

// ---- The 3D view ----

const UP = new Vector3(0, 1, 0);

// The turns about x and z (radians) that bring each model axis up.
const UP_TURNS = {
  y: [0, 0],
  z: [-Math.PI / 2, 0],
  x: [0, Math.PI / 2],
  '-y': [Math.PI, 0],
  '-z': [Math.PI / 2, 0],
  '-x': [0, -Math.PI / 2],
};

function boxRadius(box) {
  const size = new Vector3(...box.max).sub(new Vector3(...box.min));
  return Math.max(size.length() / 2, 1e-3);
}

function themeColor(name) {
  return new Color(getComputedStyle(document.documentElement).getPropertyValue(name).trim());
}

function finite3(values, k) {
  return (
    Number.isFinite(values[3 * k]) &&
    Number.isFinite(values[3 * k + 1]) &&
    Number.isFinite(values[3 * k + 2])
  );
}

class View {
  // `box`: the box around the motion in model space (MotionBounds.box()).
  constructor(stage, box) {
    this.stage = stage;
    this.bounds = box;
    this.upAxis = 'y';
    this.cameraMoved = false;
    this.renderer = new WebGLRenderer({ antialias: true });
    this.renderer.setPixelRatio(window.devicePixelRatio);
    stage.appendChild(this.renderer.domElement);

    this.radius = boxRadius(box);

    this.scene = new Scene();
    this.camera = new PerspectiveCamera(40, 1, this.radius / 100, this.radius * 100);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.addEventListener('start', () => {
      this.cameraMoved = true;
    });
    this.scene.add(new AmbientLight(0xffffff, 1.2));
    const sun = new DirectionalLight(0xffffff, 1.8);
    sun.position.set(1, 2, 1.5);
    this.scene.add(sun);

    // The skeleton, in model space; turned as a whole when the file's up
    // axis is z.
    this.model = new Group();
    this.scene.add(this.model);

    // Joints: small spheres; the root a larger one in its own colour.
    this.jointRadius = jointRadius(this.radius);
    this.jointMaterial = new MeshLambertMaterial();
    this.joints = new InstancedMesh(
      new SphereGeometry(this.jointRadius, 16, 12),
      this.jointMaterial,
      Math.max(boneCount, 1),
    );
    this.joints.instanceMatrix.setUsage(DynamicDrawUsage);
    this.joints.frustumCulled = false;
    this.model.add(this.joints);
    this.rootMaterial = new MeshLambertMaterial();
    this.root = new Mesh(new SphereGeometry(this.jointRadius * 2, 24, 16), this.rootMaterial);
    this.model.add(this.root);

    // Bones: a thin rod from each joint to its parent (a unit cylinder
    // along y, placed and stretched per bone).
    this.boneOf = [];
    animation.bones.forEach((bone, k) => {
      if (bone.parent >= 0 && bone.parent < k) this.boneOf.push(k);
    });
    const rod = new CylinderGeometry(this.jointRadius * 0.4, this.jointRadius * 0.4, 1, 10);
    rod.translate(0, 0.5, 0);
    this.boneMaterial = new MeshLambertMaterial();
    this.bones = new InstancedMesh(rod, this.boneMaterial, Math.max(this.boneOf.length, 1));
    this.bones.count = this.boneOf.length;
    this.bones.instanceMatrix.setUsage(DynamicDrawUsage);
    this.bones.frustumCulled = false;
    this.model.add(this.bones);

    // Axes: three short lines at each joint along the bone's own x, y and z.
    this.axisLength = this.jointRadius * 3.5;
    const axisPoints = new Float32Array(Math.max(boneCount, 1) * 18);
    const axisColours = new Float32Array(axisPoints.length);
    const rgb = [new Color(0xe53935), new Color(0x43a047), new Color(0x1e88e5)];
    for (let at = 0; at < axisColours.length; at += 3) {
      rgb[Math.floor(at / 6) % 3].toArray(axisColours, at);
    }
    const axisGeometry = new BufferGeometry();
    axisGeometry.setAttribute(
      'position',
      new BufferAttribute(axisPoints, 3).setUsage(DynamicDrawUsage),
    );
    axisGeometry.setAttribute('color', new BufferAttribute(axisColours, 3));
    this.axes = new LineSegments(axisGeometry, new LineBasicMaterial({ vertexColors: true }));
    this.axes.frustumCulled = false;
    this.model.add(this.axes);
    this.axisDirections = new Float64Array(9);

    this.matrix = new Matrix4();
    this.from = new Vector3();
    this.to = new Vector3();
    this.turn = new Quaternion();
    this.stretch = new Vector3();
    this.setUp('y', true);
    this.resize();
    new ResizeObserver(() => this.resize()).observe(stage);
  }

  // The box around the whole motion, once every frame is read: lays the
  // grid anew, and frames the camera on it unless it has been moved.
  setBounds(box) {
    this.bounds = box;
    this.radius = Math.max(this.radius, boxRadius(box));
    this.camera.near = this.radius / 100;
    this.camera.far = this.radius * 100;
    this.camera.updateProjectionMatrix();
    this.setUp(this.upAxis, !this.cameraMoved);
  }

  // Which model axis points up ('x', 'y', 'z', '-x', '-y', '-z'): turns
  // the skeleton, lays the grid under the lowest joint of the motion and,
  // with `frame`, frames the camera on it.
  setUp(axis, frame) {
    this.upAxis = axis;
    const turn = UP_TURNS[axis] || UP_TURNS.y;
    this.model.rotation.set(turn[0], 0, turn[1]);
    this.model.updateMatrixWorld(true);
    const box = new Box3(new Vector3(...this.bounds.min), new Vector3(...this.bounds.max));
    box.applyMatrix4(this.model.matrixWorld);
    const center = box.getCenter(new Vector3());
    const span = Math.max(box.max.x - box.min.x, box.max.z - box.min.z, this.radius) * 1.6;
    // Cells of 1, 2 or 5 times a power of ten, about 16 across.
    const power = 10 ** Math.floor(Math.log10(span / 16));
    const step = [1, 2, 5, 10].map((f) => f * power).find((f) => f >= span / 16);
    this.gridSize = Math.ceil(span / step) * step;
    this.gridDivisions = Math.max(Math.round(this.gridSize / step), 1);
    this.gridPosition = new Vector3(center.x, box.min.y, center.z);
    this.applyTheme();
    if (!frame) return;

    const distance = this.radius / Math.sin((this.camera.fov * Math.PI) / 360);
    const direction = new Vector3(0.55, 0.35, 1).normalize();
    this.camera.position.copy(center).addScaledVector(direction, distance * 1.15);
    this.camera.lookAt(center);
    this.controls.target.copy(center);
    this.controls.update();
  }

  applyTheme() {
    this.scene.background = themeColor('--stage');
    this.boneMaterial.color = themeColor('--bone');
    this.jointMaterial.color = themeColor('--joint');
    this.rootMaterial.color = themeColor('--root');
    if (this.grid) {
      this.scene.remove(this.grid);
      this.grid.geometry.dispose();
      this.grid.material.dispose();
    }
    this.grid = new GridHelper(
      this.gridSize,
      this.gridDivisions,
      themeColor('--grid-axis'),
      themeColor('--grid'),
    );
    this.grid.position.copy(this.gridPosition);
    this.scene.add(this.grid);
  }

  resize() {
    const width = Math.max(this.stage.clientWidth, 1);
    const height = Math.max(this.stage.clientHeight, 1);
    this.renderer.setSize(width, height);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  pose(values, rotations) {
    const hidden = new Matrix4().makeScale(0, 0, 0);
    this.poseAxes(values, rotations);
    for (let k = 0; k < boneCount; k++) {
      const shown = finite3(values, k);
      if (shown) {
        this.matrix.makeTranslation(values[3 * k], values[3 * k + 1], values[3 * k + 2]);
      }
      this.joints.setMatrixAt(k, shown ? this.matrix : hidden);
      if (k === 0) {
        this.root.visible = shown;
        if (shown) this.root.position.set(values[0], values[1], values[2]);
      }
    }
    // A bone with an end that is not finite is not drawn.
    this.boneOf.forEach((k, i) => {
      const parent = animation.bones[k].parent;
      if (!finite3(values, k) || !finite3(values, parent)) {
        this.bones.setMatrixAt(i, hidden);
        return;
      }
      this.from.fromArray(values, 3 * parent);
      this.to.fromArray(values, 3 * k).sub(this.from);
      const length = this.to.length();
      if (length > 0) this.to.divideScalar(length);
      else this.to.set(0, 1, 0);
      this.turn.setFromUnitVectors(UP, this.to);
      this.stretch.set(1, length, 1);
      this.matrix.compose(this.from, this.turn, this.stretch);
      this.bones.setMatrixAt(i, this.matrix);
    });
    this.bones.instanceMatrix.needsUpdate = true;
    this.joints.instanceMatrix.needsUpdate = true;
  }

  // Each bone's axes from its joint in `values` along its rotation in
  // `rotations`; none where the joint is not finite.
  poseAxes(values, rotations) {
    const points = this.axes.geometry.attributes.position;
    const d = this.axisDirections;
    for (let k = 0; k < boneCount; k++) {
      const at = 18 * k;
      if (!finite3(values, k)) {
        points.array.fill(0, at, at + 18);
        continue;
      }
      boneAxes(rotations, k, d);
      for (let a = 0; a < 3; a++) {
        for (let i = 0; i < 3; i++) {
          points.array[at + 6 * a + i] = values[3 * k + i];
          points.array[at + 6 * a + 3 + i] = values[3 * k + i] + this.axisLength * d[3 * a + i];
        }
      }
    }
    points.needsUpdate = true;
  }

  showAxes(shown) {
    this.axes.visible = shown;
  }

  render() {
    this.renderer.render(this.scene, this.camera);
  }

  // The screen position (CSS pixels in the page) of each joint of `values`,
  // or null where it is not finite or behind the camera.
  project(values) {
    const rect = this.renderer.domElement.getBoundingClientRect();
    const point = new Vector3();
    const out = [];
    for (let k = 0; k < boneCount; k++) {
      if (!finite3(values, k)) {
        out.push(null);
        continue;
      }
      point
        .set(values[3 * k], values[3 * k + 1], values[3 * k + 2])
        .applyMatrix4(this.model.matrixWorld)
        .project(this.camera);
      out.push(
        point.z > 1
          ? null
          : [rect.left + ((point.x + 1) / 2) * rect.width, rect.top + ((1 - point.y) / 2) * rect.height],
      );
    }
    return out;
  }

  viewReport() {
    const rect = this.renderer.domElement.getBoundingClientRect();
    const matrix = new Matrix4()
      .multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse)
      .multiply(this.model.matrixWorld);
    return {
      matrix: matrix.elements.slice(),
      canvas: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
    };
  }
}

// Joint spheres sized to the skeleton: a tenth of its median bone length
// at frame 0, kept between 0.4% and 3% of the motion's size.
function jointRadius(motionRadius) {
  poser.positions(0, positions);
  const lengths = [];
  for (let k = 0; k < boneCount; k++) {
    const parent = animation.bones[k].parent;
    if (parent < 0 || parent >= k || !finite3(positions, k) || !finite3(positions, parent)) {
      continue;
    }
    const length = Math.hypot(
      positions[3 * k] - positions[3 * parent],
      positions[3 * k + 1] - positions[3 * parent + 1],
      positions[3 * k + 2] - positions[3 * parent + 2],
    );
    if (length > 0) lengths.push(length);
  }
  lengths.sort((a, b) => a - b);
  const median = lengths.length ? lengths[Math.floor(lengths.length / 2)] : motionRadius * 0.1;
  return Math.min(Math.max(median * 0.1, motionRadius * 0.004), motionRadius * 0.03);
}

// ---- Bone names on hover ----

// Where the pointer is over the stage; null when it is elsewhere. The
// tooltip is placed anew at every drawn frame, so that it follows the
// joints as they move, turn with the up axis or the camera.
let pointer = null;

function setupHover() {
  const canvas = view.renderer.domElement;
  canvas.addEventListener('pointermove', (e) => {
    pointer = { x: e.clientX, y: e.clientY };
    updateHover();
  });
  canvas.addEventListener('pointerleave', () => {
    pointer = null;
    updateHover();
  });
}

function updateHover() {
  const tooltip = $('tooltip');
  if (!pointer || !view) {
    tooltip.hidden = true;
    return;
  }
  const screen = view.project(positions);
  let best = -1;
  let bestDistance = 12; // pixels
  for (let k = 0; k < screen.length; k++) {
    if (!screen[k]) continue;
    const d = Math.hypot(screen[k][0] - pointer.x, screen[k][1] - pointer.y);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  if (best < 0) {
    tooltip.hidden = true;
    return;
  }
  const bone = animation.bones[best];
  const text = `${bone.name || '(no name)'}${best === 0 ? ' (root)' : ''}`;
  if (tooltip.textContent !== text) tooltip.textContent = text;
  tooltip.dataset.bone = String(best);
  tooltip.style.left = `${pointer.x + 14}px`;
  tooltip.style.top = `${pointer.y + 10}px`;
  tooltip.hidden = false;
}

// ---- Theme and panel ----

const THEME_KEY = 'kin-view-theme';

function setTheme(theme) {
  if (theme === 'light' || theme === 'dark') {
    document.documentElement.dataset.theme = theme;
  } else {
    delete document.documentElement.dataset.theme;
  }
  $('theme').value = theme === 'light' || theme === 'dark' ? theme : 'auto';
  if (view) view.applyTheme();
}

function setupTheme() {
  let saved = null;
  try {
    saved = window.localStorage.getItem(THEME_KEY);
  } catch (error) {
    saved = null; // no storage for this page: the theme is not kept
  }
  setTheme(saved);
  $('theme').addEventListener('change', (e) => {
    setTheme(e.target.value);
    try {
      window.localStorage.setItem(THEME_KEY, e.target.value);
    } catch (error) {
      // not kept: the choice holds until the page is closed
    }
  });
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    if (view) view.applyTheme();
  });
}

// ---- Up axis ----

// The Up choice is kept for the pages of one source that start with the
// same up: a page written again with another up (--up, --source-up)
// starts with its own.
function upKey() {
  return `kin-view-up:${animation.source}:${animation.up}`;
}

// The up the page starts with: the one chosen before, else its data's.
function startingUp() {
  let saved = null;
  try {
    saved = window.localStorage.getItem(upKey());
  } catch (error) {
    saved = null; // no storage for this page: the choice is not kept
  }
  if (saved !== null && saved in UP_TURNS) return saved;
  return animation.up in UP_TURNS ? animation.up : 'y';
}

// Remembers `axis`; choosing the page's own up again forgets the choice.
function keepUp(axis) {
  try {
    if (axis === animation.up) {
      window.localStorage.removeItem(upKey());
    } else {
      window.localStorage.setItem(upKey(), axis);
    }
  } catch (error) {
    // not kept: the choice holds until the page is closed
  }
}

const AXES_KEY = 'kin-view-axes';

function setupAxes() {
  let saved = null;
  try {
    saved = window.localStorage.getItem(AXES_KEY);
  } catch (error) {
    saved = null; // no storage for this page: the choice is not kept
  }
  const box = $('axes');
  box.checked = saved !== 'off';
  if (view) view.showAxes(box.checked);
  box.addEventListener('change', () => {
    if (view) view.showAxes(box.checked);
    try {
      window.localStorage.setItem(AXES_KEY, box.checked ? 'on' : 'off');
    } catch (error) {
      // not kept: the choice holds until the page is closed
    }
  });
}

// On a small window the panel starts folded (and folds when the window
// becomes small), so that it does not cover the figure.
function smallWindow() {
  return window.innerWidth < 900 || window.innerHeight < 640;
}

function setupPanel() {
  const panel = $('panel');
  let small = smallWindow();
  if (small) panel.open = false;
  window.addEventListener('resize', () => {
    const now = smallWindow();
    if (now && !small) panel.open = false;
    small = now;
  });
}

// ---- The address: #clip=NAME, and the test hook #frame=N ----

// The fragment's NAME=VALUE parts, joined by '&', VALUE URI-decoded.
function hashParams() {
  const params = {};
  for (const part of window.location.hash.replace(/^#/, '').split('&')) {
    const at = part.indexOf('=');
    if (at <= 0) continue;
    try {
      params[part.slice(0, at)] = decodeURIComponent(part.slice(at + 1));
    } catch (error) {
      // not URI-encoded: not a part of the address the page reads
    }
  }
  return params;
}

// How the address names clip `index`: its name when that is not empty and
// no other clip has it, else its index.
function clipKey(index) {
  const name = clips[index].name;
  const alone = name !== '' && clips.filter((clip) => clip.name === name).length === 1;
  return alone ? name : String(index);
}

// The clip #clip=KEY names; the first when it names none.
function clipFromHash(params) {
  if (params.clip === undefined) return 0;
  for (let i = 0; i < clips.length; i++) {
    if (clipKey(i) === params.clip) return i;
  }
  return 0;
}

// The chooser: each clip with its frames and rate; choosing one opens the
// page at it.
function setupClips() {
  const select = $('clip');
  clips.forEach((clip, i) => {
    const option = document.createElement('option');
    option.value = String(i);
    const frames = `${clip.frameCount} ${clip.frameCount === 1 ? 'frame' : 'frames'}`;
    option.textContent = `${clip.name || '(no name)'} (${frames}, ${Number(clip.fps.toFixed(3))} fps)`;
    select.appendChild(option);
  });
  select.value = String(clipIndex);
  $('clip-choice').hidden = clips.length < 2;
  select.addEventListener('change', () => {
    window.location.hash = `clip=${encodeURIComponent(clipKey(Number(select.value)))}`;
  });
}

function readHash() {
  const params = hashParams();
  if (clipFromHash(params) !== clipIndex) {
    window.location.reload();
    return;
  }
  if (params.frame === undefined || !/^-?\d+$/.test(params.frame)) return;
  state.probing = true;
  $('kin-probe').textContent = '';
  $('kin-probe-view').textContent = '';
  if (showFrame(Number(params.frame), true)) state.probe = state.frame;
}

function writeProbe() {
  const joints = [];
  const axes = [];
  for (let k = 0; k < boneCount; k++) {
    const shown = finite3(positions, k);
    joints.push(
      shown ? [positions[3 * k], positions[3 * k + 1], positions[3 * k + 2]] : [null, null, null],
    );
    axes.push(shown ? Array.from(boneAxes(turns, k, new Array(9))) : null);
  }
  if (view) $('kin-probe-view').textContent = JSON.stringify(view.viewReport());
  $('kin-probe').textContent = JSON.stringify({ frame: state.frame, joints, axes });
  state.probe = null;
}

// ---- Reading the rest of the frames ----

// Reads about this many bytes of records, then lets the page draw.
const READ_STEP = 4 << 20;

function showReading(frames) {
  $('load-status').textContent = `reading frames: ${Math.floor((100 * frames) / frameCount)}%`;
}

// Reads what there is of the records, for about 30 ms at most.
function decodeAWhile() {
  const started = performance.now();
  while (!decoder.complete && performance.now() - started < 30) {
    const before = decoder.done;
    decoder.decode(READ_STEP);
    bounds.addUntil(decoder.frames);
    if (decoder.done === before) break; // the rest is not there yet
  }
}

function readMore() {
  if (decoder.partial) {
    // The rest of the records comes with the rest of the page: read what
    // the browser has read of it so far, and look again soon.
    if (document.readyState === 'loading') {
      const before = decoder.frames;
      decoder.setText(elementText(clipElement, false).slice(recordsStart), true);
      decodeAWhile();
      showReading(decoder.frames);
      if (decoder.frames > before) showWaiting();
      setTimeout(readMore, 50);
      return;
    }
    decoder.setText(recordsText(clipElement.textContent));
  }
  decodeAWhile();
  if (!decoder.complete) {
    showReading(decoder.frames);
    showWaiting();
    setTimeout(readMore, 0);
    return;
  }
  bounds.addUntil(frameCount);
  state.ready = performance.now();
  showPlayButton(false);
  document.documentElement.dataset.state = 'ready';
  $('load-status').textContent = '';
  $('load-status').hidden = true;
  $('kin-probe-load').textContent = JSON.stringify({
    firstDraw: state.firstDraw,
    ready: state.ready,
  });
  if (view && !readAtOnce) view.setBounds(bounds.box());
  if (view && !readAtOnce && state.probing) {
    // The camera may have moved: report it anew.
    $('kin-probe').textContent = '';
    $('kin-probe-view').textContent = '';
    state.probe = state.frame;
  }
  readHashOrWaiting();
  setPlaying(state.playWhenReady && state.waitingFor === null && !state.probing);
}

// Shows a frame asked for before it was read, once it is.
function showWaiting() {
  if (state.waitingFor !== null && state.waitingFor < decoder.frames) {
    readHashOrWaiting();
  }
}

// Shows a frame asked for before it was read.
function readHashOrWaiting() {
  if (state.waitingFor === null) return;
  if (showFrame(state.waitingFor, false) && state.probing) state.probe = state.frame;
}

// ---- Start ----
//
// The script runs before the browser has read the data element that
// follows it: a long page's first frame is drawn as soon as the element's
// text holds it, and the rest is read once the page has loaded. The
// records come last in the data ("records": "<base64>"}), so the text
// before them is the rest of the JSON.

const RECORDS_KEY = ',"records":"';

// The animation without its records, and where they start in `text`;
// null when `text` does not reach them yet.
function readHeader(text) {
  const at = text.indexOf(RECORDS_KEY);
  if (at < 0) return null;
  return { header: JSON.parse(text.slice(0, at) + '}'), start: at + RECORDS_KEY.length };
}

// The text of a data element: all of it once the page is read
// (`loaded`), else what the browser has read of it so far; "" for none.
function elementText(element, loaded) {
  if (!element) return '';
  if (loaded) return element.textContent;
  const node = element.firstChild;
  return node && node.nodeType === Node.TEXT_NODE ? node.data : '';
}

// The base64 of the records in the data element's whole text.
function recordsText(text) {
  const at = text.indexOf(RECORDS_KEY) + RECORDS_KEY.length;
  return text.slice(at, text.lastIndexOf('"'));
}

// Sets up the page with `header` and the records' base64 (`partial`: only
// the start of it so far).
function begin(header, base64, partial) {
  animation = header;
  frameCount = animation.frameCount;
  boneCount = animation.bones.length;
  decoder = new RecordDecoder(base64, frameCount, boneCount, partial);
  animation.records = decoder.values;
  decoder.decode(1 << 20, true); // frame 0, and a short animation whole, at once
  poser = new Poser(animation);
  bounds = new MotionBounds(poser);
  bounds.addUntil(decoder.frames);
  readAtOnce = decoder.complete;
  positions = new Float64Array(3 * boneCount);
  turns = new Float64Array(4 * boneCount);
  state.playWhenReady = frameCount > 1;

  fillPanel();
  setupTimeline();
  try {
    view = new View($('stage'), bounds.box());
  } catch (error) {
    view = null;
    $('stage').classList.add('no-webgl');
    $('stage').textContent = `This page needs WebGL to draw the skeleton: ${error.message}`;
  }
  setupTheme();
  setupAxes();
  setupPanel();
  if (view) {
    $('up').value = startingUp();
    view.setUp($('up').value, true);
    setupHover();
  }
  showPlayButton(state.playWhenReady);
  showReading(decoder.frames);
  setFrame(0);
  window.addEventListener('hashchange', readHash);
  readHash();
  requestAnimationFrame(tick);
}

// Starts once the data element of the clip the address names holds its
// first frame, or the page has loaded. The first element lists the clips.
function start() {
  if (animation !== null) return;
  const loaded = document.readyState !== 'loading';
  if (clips === null) {
    const first = readHeader(elementText($('kin-animation'), loaded));
    if (!first) {
      setTimeout(start, 10);
      return;
    }
    const header = first.header;
    clips = header.clips || [
      { name: header.name, frameCount: header.frameCount, fps: header.fps },
    ];
    clipIndex = clipFromHash(hashParams());
    setupClips();
  }
  clipElement = $(clipIndex === 0 ? 'kin-animation' : `kin-animation-${clipIndex}`);
  const text = elementText(clipElement, loaded);
  const found = readHeader(text);
  if (loaded) {
    recordsStart = found.start;
    begin(found.header, recordsText(text), false);
    return;
  }
  if (found) {
    const frameChars = Math.ceil((found.header.bones.length * 28) / 12) * 16;
    if (text.length - found.start >= frameChars) {
      recordsStart = found.start;
      begin(found.header, text.slice(found.start), true);
      return;
    }
  }
  setTimeout(start, 10);
}

let last = null;
function tick(now) {
  // The first call's time, and any time before the last, counts as no time.
  const seconds = last === null ? 0 : Math.min(Math.max((now - last) / 1000, 0), 0.25);
  last = now;
  if (state.playing) {
    state.playhead += seconds * animation.fps * state.speed;
    if (state.playhead >= frameCount) {
      if (state.loop) {
        state.playhead %= frameCount;
      } else {
        state.playhead = frameCount - 1;
        setPlaying(false);
      }
    }
    const frame = Math.min(Math.max(Math.floor(state.playhead), 0), frameCount - 1);
    if (frame !== state.frame) setFrame(frame);
  }
  if (view) {
    view.render();
    if (pointer) updateHover();
  }
  if (state.firstDraw === null) {
    state.firstDraw = performance.now();
    setTimeout(readMore, 0);
  }
  if (state.probe !== null) writeProbe();
  requestAnimationFrame(tick);
}

document.documentElement.dataset.state = 'loading';
document.addEventListener('DOMContentLoaded', start);
start();
