// One case of the SGF reading benchmark for the JavaScript peer, in a process of its own:
//   node read.js time|memory FILE...
// Prints one JSON line: {"seconds": best time to read all the files (time), "peak_kb": the
// process's peak resident memory (memory), "baseline_kb": before reading, "nodes": nodes read}.
// The reading runs in a worker thread with a large stack: the reader recurses once per nesting
// level of the tree, which the main thread's stack does not hold for deep trees.
'use strict'
const fs = require('fs')
const {Worker, isMainThread, workerData, parentPort} = require('worker_threads')

if (isMainThread) {
  const worker = new Worker(__filename, {
    workerData: process.argv.slice(2),
    resourceLimits: {stackSizeMb: 2000, maxOldGenerationSizeMb: 16384}
  })
  worker.on('message', line => console.log(line))
  worker.on('error', error => {
    console.error(error)
    process.exitCode = 1
  })
  return
}

const sgf = require('@sabaki/sgf')

// The process's resident high-water mark in KiB (resourceUsage().maxRSS would keep the peak of the
// process that started this one).
function peakKb() {
  const status = fs.readFileSync('/proc/self/status', 'utf8')
  return Number(/VmHWM:\s*(\d+)/.exec(status)[1])
}
const [mode, ...files] = workerData
const baseline = peakKb()
const buffers = files.map(f => fs.readFileSync(f))

function countNodes(roots) {
  let count = 0
  const stack = [...roots]
  while (stack.length > 0) {
    const node = stack.pop()
    count++
    for (const child of node.children) stack.push(child)
  }
  return count
}

function readAll() {
  const trees = []
  for (const buffer of buffers) trees.push(sgf.parse(buffer.toString('utf8')))
  return trees
}

if (mode === 'memory') {
  const trees = readAll()
  const peak = peakKb()
  const nodes = trees.reduce((sum, roots) => sum + countNodes(roots), 0)
  parentPort.postMessage(JSON.stringify({peak_kb: peak, baseline_kb: baseline, nodes}))
} else {
  let best = Infinity
  let total = 0
  for (let round = 0; round < 5 && (round < 2 || total < 2); round++) {
    const start = process.hrtime.bigint()
    const trees = readAll()
    const seconds = Number(process.hrtime.bigint() - start) / 1e9
    if (trees.length !== buffers.length) process.exit(3)
    best = Math.min(best, seconds)
    total += seconds
  }
  parentPort.postMessage(JSON.stringify({seconds: best}))
}
