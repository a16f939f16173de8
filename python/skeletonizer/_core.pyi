import numpy as np
import numpy.typing as npt

__version__: str

def thin(
    image: npt.NDArray[np.generic],
    return_passes: bool = ...,
    keep_pieces: bool = ...,
    threads: int = ...,
) -> npt.NDArray[np.bool_] | tuple[npt.NDArray[np.bool_], list[int]]: ...
def thin_volume(
    volume: npt.NDArray[np.generic], return_passes: bool = ..., threads: int = ...
) -> npt.NDArray[np.bool_] | tuple[npt.NDArray[np.bool_], list[int]]: ...
def analyze(
    skeleton: npt.NDArray[np.generic],
) -> tuple[dict[str, int | float], dict[str, npt.NDArray[np.int64] | npt.NDArray[np.float64]]]: ...
def prune(skeleton: npt.NDArray[np.generic], length: float) -> npt.NDArray[np.bool_]: ...
def analyze_volume(
    skeleton: npt.NDArray[np.generic], spacing: tuple[float, float, float]
) -> tuple[dict[str, int | float], dict[str, npt.NDArray[np.int64] | npt.NDArray[np.float64]]]: ...
def prune_volume(
    skeleton: npt.NDArray[np.generic], length: float, spacing: tuple[float, float, float]
) -> npt.NDArray[np.bool_]: ...
def lines(
    skeleton: npt.NDArray[np.generic],
    tolerance: float,
    smooth: bool,
    spacing: tuple[float, float] | None,
) -> dict[str, npt.NDArray[np.generic]]: ...
